#pragma once

#include "VelmorKit/Terminal/TerminalViewportCardLayout.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// What the terminal's card shows for the space it is offered: the card's and the surface's
/// rectangles, and how the band above the card fades the screen's header into it. The card sets
/// the inputs on every layout pass; every output follows them at once. Main thread only.
class TerminalViewportCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double offeredWidth READ offeredWidth WRITE setOfferedWidth NOTIFY changed)
    Q_PROPERTY(double offeredHeight READ offeredHeight WRITE setOfferedHeight NOTIFY changed)
    Q_PROPERTY(
        double inputPlaneHeight READ inputPlaneHeight WRITE setInputPlaneHeight NOTIFY changed)
    Q_PROPERTY(bool systemReduceTransparency READ systemReduceTransparency WRITE
                   setSystemReduceTransparency NOTIFY changed)
    /// Undefined, or a Boolean that replaces the system's setting.
    Q_PROPERTY(QVariant reduceTransparencyOverride READ reduceTransparencyOverride WRITE
                   setReduceTransparencyOverride NOTIFY changed)

    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY changed)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY changed)
    Q_PROPERTY(double surfaceX READ surfaceX NOTIFY changed)
    Q_PROPERTY(double surfaceY READ surfaceY NOTIFY changed)
    Q_PROPERTY(double surfaceWidth READ surfaceWidth NOTIFY changed)
    Q_PROPERTY(double surfaceHeight READ surfaceHeight NOTIFY changed)
    /// The band's back layer is then the screen's ground, and otherwise a translucent material.
    Q_PROPERTY(bool reducesTransparency READ reducesTransparency NOTIFY changed)
    Q_PROPERTY(double headerFadeHeight READ headerFadeHeight CONSTANT)
    /// The opacity of the material's tint where the band's mask is strongest.
    Q_PROPERTY(double materialOpacity READ materialOpacity CONSTANT)

public:
    /// The band above the card's top edge.
    static constexpr double fadeHeight = 32;
    /// Where no blurred material exists, as here, a thin material is its tint, mostly clear.
    static constexpr double thinMaterialOpacity = 0.55;

    explicit TerminalViewportCardPresenter(QObject* parent = nullptr);

    double offeredWidth() const { return offered_.width; }
    void setOfferedWidth(double width);
    double offeredHeight() const { return offered_.height; }
    void setOfferedHeight(double height);
    double inputPlaneHeight() const { return inputPlaneHeight_; }
    void setInputPlaneHeight(double height);
    bool systemReduceTransparency() const { return systemReduceTransparency_; }
    void setSystemReduceTransparency(bool on);
    QVariant reduceTransparencyOverride() const;
    void setReduceTransparencyOverride(const QVariant& value);

    double cardWidth() const { return card_.width; }
    double cardHeight() const { return card_.height; }
    double surfaceX() const { return surface_.x; }
    double surfaceY() const { return surface_.y; }
    double surfaceWidth() const { return surface_.width; }
    double surfaceHeight() const { return surface_.height; }
    bool reducesTransparency() const;
    static double headerFadeHeight() { return fadeHeight; }
    static double materialOpacity() { return thinMaterialOpacity; }

Q_SIGNALS:
    void changed();

private:
    void layOut();

    TerminalViewportCardLayout::Size offered_;
    double inputPlaneHeight_ = 0;
    bool systemReduceTransparency_ = false;
    std::optional<bool> reduceTransparencyOverride_;
    TerminalViewportCardLayout::Rect card_;
    TerminalViewportCardLayout::Rect surface_;
};

} // namespace velmor
