#include "DuviduDesign/EngineMarkIcon.h"

#include "DuviduDesign/VelmorSymbol.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

#include <cmath>

namespace velmor {

EngineMarkPainter::EngineMarkPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &EngineMarkPainter::changed, this, [this] { update(); });
}

void EngineMarkPainter::setSource(const QUrl& source) {
    if (source == source_)
        return;
    source_ = source;
    scaled_ = {};
    Q_EMIT changed();
}

QImage EngineMarkPainter::requestImage(QSize pixels) const {
    QQmlEngine* engine = qmlEngine(this);
    if (!engine || source_.scheme() != QLatin1String("image"))
        return {};
    auto* provider = dynamic_cast<QQuickImageProvider*>(engine->imageProvider(source_.host()));
    if (!provider)
        return {};
    QSize size;
    return provider->requestImage(source_.path().mid(1), &size, pixels);
}

bool EngineMarkPainter::drawsImage() const {
    return !requestImage({}).isNull();
}

void EngineMarkPainter::paint(QPainter* painter) {
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QRectF bounds = boundingRect();
    const QSize pixels(static_cast<int>(std::lround(bounds.width() * scale)),
                       static_cast<int>(std::lround(bounds.height() * scale)));
    if (scaled_.isNull() || scaled_.devicePixelRatio() != scale ||
        (scaled_.width() != pixels.width() && scaled_.height() != pixels.height())) {
        scaled_ = requestImage(pixels);
        scaled_.setDevicePixelRatio(scale);
    }
    if (scaled_.isNull()) {
        paintSymbol(*painter, QStringLiteral("terminal"), bounds, color_, scale);
        return;
    }
    const QSizeF drawn = scaled_.deviceIndependentSize();
    painter->drawImage(
        QPointF((bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2),
        scaled_);
}

} // namespace velmor
