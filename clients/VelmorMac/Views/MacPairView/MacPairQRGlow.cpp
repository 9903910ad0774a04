#include "VelmorMac/Views/MacPairView/MacPairQRGlow.h"

#include "DuviduDesign/Blur.h"

#include <QPainter>

#include <cmath>

namespace velmor {
namespace {

/// A glow has no detail, so it is computed at one pixel for every two points and drawn smoothly
/// scaled up.
constexpr double pointsPerPixel = 2;

} // namespace

MacPairQRGlow::MacPairQRGlow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &QQuickItem::widthChanged, this, &MacPairQRGlow::invalidate);
    connect(this, &QQuickItem::heightChanged, this, &MacPairQRGlow::invalidate);
}

void MacPairQRGlow::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    Q_EMIT changed();
    invalidate();
}

void MacPairQRGlow::setEllipse(const QSizeF& size) {
    if (size == ellipse_)
        return;
    ellipse_ = size;
    Q_EMIT changed();
    invalidate();
}

void MacPairQRGlow::setBlurRadius(double radius) {
    if (radius == blurRadius_)
        return;
    blurRadius_ = radius;
    Q_EMIT changed();
    invalidate();
}

void MacPairQRGlow::invalidate() {
    cache_ = {};
    update();
}

QImage MacPairQRGlow::blurredEllipse(QSizeF bounds, QSizeF ellipse, QColor color, double blurRadius,
                                     QSize pixels) {
    QImage glow(pixels, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    const double pixelsPerPoint = pixels.width() / bounds.width();
    {
        QPainter painter(&glow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelsPerPoint, pixels.height() / bounds.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QPointF centre(bounds.width() / 2, bounds.height() / 2);
        painter.drawEllipse(centre, ellipse.width() / 2, ellipse.height() / 2);
    }
    // Within the item's bounds only: the glow is cut off at them.
    blur(glow, blurRadius / 2 * pixelsPerPoint);
    return glow;
}

void MacPairQRGlow::paint(QPainter* painter) {
    const QSizeF bounds = size();
    if (bounds.isEmpty() || color_.alpha() == 0)
        return;
    if (cache_.isNull()) {
        const auto pixelsFor = [](double points) {
            return std::max(1, static_cast<int>(std::ceil(points / pointsPerPixel)));
        };
        cache_ = blurredEllipse(bounds, ellipse_, color_, blurRadius_,
                                {pixelsFor(bounds.width()), pixelsFor(bounds.height())});
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), bounds), cache_);
}

} // namespace velmor
