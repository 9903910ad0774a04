#pragma once

#include "DuviduDesign/VelmorType.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The families that the two designs are drawn in.
namespace FontFamilyName {
inline constexpr const char* sans = "Inter";
inline constexpr const char* mono = "JetBrains Mono";
} // namespace FontFamilyName

/// The QFont of a `FontSpec` at a text scale; tracking and case belong to the style.
QFont toQFont(const FontSpec& spec, double textScale = 1);

/// The font of a style, with its tracking and case.
QFont styledFont(VelmorTextStyle style, double textScale = 1);

/// The type scale in QML. `textScale` is the user's text size against the default one, which
/// follows the desktop's text scaling; the popover's fixed sizes ignore it.
class TypeSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorType)
    QML_SINGLETON
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)

public:
    /// Starts from the desktop's text scaling and follows it.
    explicit TypeSingleton(QObject* parent = nullptr);

    double textScale() const { return textScale_; }
    void setTextScale(double scale);

    Q_INVOKABLE QFont font(int style) const {
        return styledFont(static_cast<VelmorTextStyle>(style), textScale_);
    }
    /// The style's font at another weight (`Font.DemiBold`).
    ///
    /// A binding learns nothing of what a call reads, so one that should follow the user's text
    /// size passes `textScale` as the last argument, here and to `fontAt` and `platformFont`; 0
    /// stands for the current one.
    Q_INVOKABLE QFont font(int style, int weight, double textScale = 0) const;
    /// The style's font at a text size.
    Q_INVOKABLE QFont fontAt(int style, double textScale) const {
        return styledFont(static_cast<VelmorTextStyle>(style), scaleOr(textScale));
    }
    /// The style's font alone, without the style's tracking or case: for a view that takes a
    /// token's font but not its text style.
    Q_INVOKABLE QFont tokenFont(int style, double textScale) const {
        return toQFont(velmor::font(static_cast<VelmorTextStyle>(style)), scaleOr(textScale));
    }
    /// One of the platform's text styles by name ("title2", "body"), in the sans design, at a
    /// weight; for the few texts that use no style of the type scale.
    Q_INVOKABLE QFont platformFont(const QString& textStyle, int weight,
                                   double textScale = 0) const;
    /// The colour that the style brings, in the contrast asked for, or `inherited` for the many
    /// that bring none.
    Q_INVOKABLE QColor foreground(int style, const QColor& inherited,
                                  bool increasedContrast = false) const;
    Q_INVOKABLE double tracking(int style) const {
        return velmor::tracking(static_cast<VelmorTextStyle>(style));
    }

Q_SIGNALS:
    void textScaleChanged();

private:
    double scaleOr(double textScale) const { return textScale > 0 ? textScale : textScale_; }

    double textScale_ = 1;
};

/// The text styles in QML: `VelmorTextStyle.macRowTitle`. QML names enumerators in upper case
/// only, so the styles are constants here.
class TextStyleSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorTextStyle)
    QML_SINGLETON
    Q_PROPERTY(int nav READ nav CONSTANT)
    Q_PROPERTY(int sheetTitle READ sheetTitle CONSTANT)
    Q_PROPERTY(int heroTitle READ heroTitle CONSTANT)
    Q_PROPERTY(int lede READ lede CONSTANT)
    Q_PROPERTY(int body READ body CONSTANT)
    Q_PROPERTY(int meta READ meta CONSTANT)
    Q_PROPERTY(int metaSmall READ metaSmall CONSTANT)
    Q_PROPERTY(int mono READ mono CONSTANT)
    Q_PROPERTY(int monoMeta READ monoMeta CONSTANT)
    Q_PROPERTY(int monoCaption READ monoCaption CONSTANT)
    Q_PROPERTY(int monoLarge READ monoLarge CONSTANT)
    Q_PROPERTY(int monoSmall READ monoSmall CONSTANT)
    Q_PROPERTY(int sectionLabel READ sectionLabel CONSTANT)
    Q_PROPERTY(int chip READ chip CONSTANT)
    Q_PROPERTY(int dockLabel READ dockLabel CONSTANT)
    Q_PROPERTY(int badge READ badge CONSTANT)
    Q_PROPERTY(int headerGlyph READ headerGlyph CONSTANT)
    Q_PROPERTY(int dockGlyph READ dockGlyph CONSTANT)
    Q_PROPERTY(int macNavTitle READ macNavTitle CONSTANT)
    Q_PROPERTY(int macRowTitle READ macRowTitle CONSTANT)
    Q_PROPERTY(int macRowLabel READ macRowLabel CONSTANT)
    Q_PROPERTY(int macSmallTitle READ macSmallTitle CONSTANT)
    Q_PROPERTY(int macChipLabel READ macChipLabel CONSTANT)
    Q_PROPERTY(int macCaption READ macCaption CONSTANT)
    Q_PROPERTY(int macFlowCaption READ macFlowCaption CONSTANT)
    Q_PROPERTY(int macHostLine READ macHostLine CONSTANT)
    Q_PROPERTY(int macCodeText READ macCodeText CONSTANT)
    Q_PROPERTY(int macManualCode READ macManualCode CONSTANT)
    Q_PROPERTY(int macBadgeNumber READ macBadgeNumber CONSTANT)
    Q_PROPERTY(int macSectionLabel READ macSectionLabel CONSTANT)
    Q_PROPERTY(int macDetail READ macDetail CONSTANT)
    Q_PROPERTY(int macFootnote READ macFootnote CONSTANT)

public:
    using QObject::QObject;

    static int nav() { return static_cast<int>(VelmorTextStyle::nav); }
    static int sheetTitle() { return static_cast<int>(VelmorTextStyle::sheetTitle); }
    static int heroTitle() { return static_cast<int>(VelmorTextStyle::heroTitle); }
    static int lede() { return static_cast<int>(VelmorTextStyle::lede); }
    static int body() { return static_cast<int>(VelmorTextStyle::body); }
    static int meta() { return static_cast<int>(VelmorTextStyle::meta); }
    static int metaSmall() { return static_cast<int>(VelmorTextStyle::metaSmall); }
    static int mono() { return static_cast<int>(VelmorTextStyle::mono); }
    static int monoMeta() { return static_cast<int>(VelmorTextStyle::monoMeta); }
    static int monoCaption() { return static_cast<int>(VelmorTextStyle::monoCaption); }
    static int monoLarge() { return static_cast<int>(VelmorTextStyle::monoLarge); }
    static int monoSmall() { return static_cast<int>(VelmorTextStyle::monoSmall); }
    static int sectionLabel() { return static_cast<int>(VelmorTextStyle::sectionLabel); }
    static int chip() { return static_cast<int>(VelmorTextStyle::chip); }
    static int dockLabel() { return static_cast<int>(VelmorTextStyle::dockLabel); }
    static int badge() { return static_cast<int>(VelmorTextStyle::badge); }
    static int headerGlyph() { return static_cast<int>(VelmorTextStyle::headerGlyph); }
    static int dockGlyph() { return static_cast<int>(VelmorTextStyle::dockGlyph); }
    static int macNavTitle() { return static_cast<int>(VelmorTextStyle::macNavTitle); }
    static int macRowTitle() { return static_cast<int>(VelmorTextStyle::macRowTitle); }
    static int macRowLabel() { return static_cast<int>(VelmorTextStyle::macRowLabel); }
    static int macSmallTitle() { return static_cast<int>(VelmorTextStyle::macSmallTitle); }
    static int macChipLabel() { return static_cast<int>(VelmorTextStyle::macChipLabel); }
    static int macCaption() { return static_cast<int>(VelmorTextStyle::macCaption); }
    static int macFlowCaption() { return static_cast<int>(VelmorTextStyle::macFlowCaption); }
    static int macHostLine() { return static_cast<int>(VelmorTextStyle::macHostLine); }
    static int macCodeText() { return static_cast<int>(VelmorTextStyle::macCodeText); }
    static int macManualCode() { return static_cast<int>(VelmorTextStyle::macManualCode); }
    static int macBadgeNumber() { return static_cast<int>(VelmorTextStyle::macBadgeNumber); }
    static int macSectionLabel() { return static_cast<int>(VelmorTextStyle::macSectionLabel); }
    static int macDetail() { return static_cast<int>(VelmorTextStyle::macDetail); }
    static int macFootnote() { return static_cast<int>(VelmorTextStyle::macFootnote); }
};

} // namespace velmor
