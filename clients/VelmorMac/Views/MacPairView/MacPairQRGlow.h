#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// A soft coloured glow: a filled ellipse, centred in the item, blurred and cut off at the item's
/// bounds. The software scene graph has no blur, so the glow is blurred once into an image and
/// again only when a property changes.
class MacPairQRGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QSizeF ellipse READ ellipse WRITE setEllipse NOTIFY changed)
    /// The blur's radius in points: twice the standard deviation of its Gaussian.
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY changed)

public:
    explicit MacPairQRGlow(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QSizeF ellipse() const { return ellipse_; }
    void setEllipse(const QSizeF& size);
    double blurRadius() const { return blurRadius_; }
    void setBlurRadius(double radius);

    /// The ellipse in its colour, blurred, as an image of `pixels` covering `bounds`.
    static QImage blurredEllipse(QSizeF bounds, QSizeF ellipse, QColor color, double blurRadius,
                                 QSize pixels);

Q_SIGNALS:
    void changed();

private:
    void invalidate();

    QColor color_ = Qt::transparent;
    QSizeF ellipse_;
    double blurRadius_ = 0;
    QImage cache_;
};

} // namespace velmor
