#include "VelmorMac/Views/MacBoardChrome/MacBoardChrome.h"

#include "DuviduDesign/ContinuousCorners.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace velmor {

MacAppImage::MacAppImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QString MacAppImage::resourcePath(const QString& name) {
    return QStringLiteral(":/velmor/images/%1.svg").arg(name);
}

void MacAppImage::setName(const QString& name) {
    if (name_ == name)
        return;
    name_ = name;
    loaded_ = !name.isEmpty() && QFile::exists(resourcePath(name));
    cache_ = {};
    Q_EMIT changed();
    update();
}

void MacAppImage::setRadius(double radius) {
    if (radius_ == radius)
        return;
    radius_ = radius;
    Q_EMIT changed();
    update();
}

void MacAppImage::paint(QPainter* painter) {
    if (!loaded_)
        return;
    // Drawn once per pixel size, so that the picture is crisp at every scale.
    const double scale = painter->device()->devicePixelRatioF();
    const QSize pixels(std::lround(width() * scale), std::lround(height() * scale));
    if (cache_.size() != pixels) {
        cache_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache_.fill(Qt::transparent);
        QPainter imagePainter(&cache_);
        QSvgRenderer(resourcePath(name_)).render(&imagePainter, QRectF(QPointF(), pixels));
    }
    QBrush brush(cache_);
    brush.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(continuousRoundedRect(boundingRect(), radius_), brush);
}

} // namespace velmor
