#include "DuviduDesign/TypeSingleton.h"

#include "DuviduDesign/DesktopSettings.h"
#include "DuviduDesign/PaletteSingleton.h"

#include <QHash>

#include <cmath>

namespace velmor {

QFont toQFont(const FontSpec& spec, double textScale) {
    QFont font(spec.design == VelmorFontFamily::mono ? FontFamilyName::mono : FontFamilyName::sans);
    font.setStyleHint(spec.design == VelmorFontFamily::mono ? QFont::Monospace : QFont::SansSerif);
    // A point of the design is a logical pixel of the screen.
    const double size = spec.scalesWithText ? spec.size * textScale : spec.size;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    return font;
}

QFont styledFont(VelmorTextStyle style, double textScale) {
    QFont font = toQFont(velmor::font(style), textScale);
    // Every style sets both, so that none inherits a tracking or a case from around it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking(style));
    font.setCapitalization(upperCase(style) ? QFont::AllUppercase : QFont::MixedCase);
    return font;
}

TypeSingleton::TypeSingleton(QObject* parent)
    : QObject(parent), textScale_(DesktopSettings::shared().textScale()) {
    connect(&DesktopSettings::shared(), &DesktopSettings::textScaleChanged, this,
            &TypeSingleton::setTextScale);
}

void TypeSingleton::setTextScale(double scale) {
    if (scale == textScale_ || !(scale > 0))
        return;
    textScale_ = scale;
    Q_EMIT textScaleChanged();
}

QFont TypeSingleton::font(int style, int weight, double textScale) const {
    QFont font = styledFont(static_cast<VelmorTextStyle>(style), scaleOr(textScale));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont TypeSingleton::platformFont(const QString& textStyle, int weight, double textScale) const {
    namespace size = TextStyleSize;
    static const QHash<QString, double> sizes{
        {QStringLiteral("title"), size::title},
        {QStringLiteral("title2"), size::title2},
        {QStringLiteral("title3"), size::title3},
        {QStringLiteral("headline"), size::headline},
        {QStringLiteral("body"), size::body},
        {QStringLiteral("callout"), size::callout},
        {QStringLiteral("subheadline"), size::subheadline},
        {QStringLiteral("footnote"), size::footnote},
        {QStringLiteral("caption"), size::caption},
        {QStringLiteral("caption2"), size::caption2},
    };
    const auto found = sizes.find(textStyle);
    if (found == sizes.end())
        qWarning("VelmorType: no text style is named \"%s\"", qPrintable(textStyle));
    const double points = found == sizes.end() ? size::body : found.value();
    return toQFont({VelmorFontFamily::sans, points, static_cast<FontWeight>(weight), true},
                   scaleOr(textScale));
}

QColor TypeSingleton::foreground(int style, const QColor& inherited, bool increasedContrast) const {
    const auto color = foregroundColor(static_cast<VelmorTextStyle>(style));
    return color ? toQColor(color->resolved(increasedContrast)) : inherited;
}

} // namespace velmor
