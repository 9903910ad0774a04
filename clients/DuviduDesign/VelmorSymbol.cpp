#include "DuviduDesign/VelmorSymbol.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace velmor {
namespace {

constexpr double defaultSize = 16;

/// The symbols' icons, read from the built-in table once and kept for the process.
const QHash<QString, std::shared_ptr<QSvgRenderer>>& symbols() {
    static const auto table = [] {
        QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
        QFile list(QStringLiteral(":/velmor/symbols/symbols.txt"));
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            return renderers;
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (line.startsWith(QLatin1Char('#')) || fields.size() != 2)
                continue;
            auto renderer = std::make_shared<QSvgRenderer>(
                QStringLiteral(":/velmor/symbols/%1.svg").arg(fields[1]));
            renderer->setAspectRatioMode(Qt::KeepAspectRatio);
            if (renderer->isValid())
                renderers.insert(fields[0], renderer);
        }
        return renderers;
    }();
    return table;
}

} // namespace

VelmorSymbol::VelmorSymbol(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(defaultSize, defaultSize);
}

bool VelmorSymbol::exists(const QString& name) {
    return symbols().contains(name);
}

QStringList VelmorSymbol::names() {
    QStringList names = symbols().keys();
    names.sort();
    return names;
}

void VelmorSymbol::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    if (!name.isEmpty() && !exists(name))
        qWarning("VelmorSymbol: no symbol is named \"%s\"", qPrintable(name));
    Q_EMIT changed();
    update();
}

void VelmorSymbol::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    Q_EMIT changed();
    update();
}

void paintSymbol(QPainter& painter, const QString& name, const QRectF& bounds, const QColor& color,
                 double scale) {
    const auto found = symbols().find(name);
    if (found == symbols().end() || bounds.isEmpty())
        return;
    // The icon is drawn in black at the pixel size of the screen, then recoloured through its
    // own coverage, so that its edges stay as smooth as the icon's.
    QImage layer(static_cast<int>(std::ceil(bounds.width() * scale)),
                 static_cast<int>(std::ceil(bounds.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter icon(&layer);
        icon.setRenderHint(QPainter::Antialiasing);
        found.value()->render(&icon, QRectF(QPointF(), layer.size()));
        icon.setCompositionMode(QPainter::CompositionMode_SourceIn);
        icon.fillRect(layer.rect(), color);
    }
    layer.setDevicePixelRatio(scale);
    painter.drawImage(bounds.topLeft(), layer);
}

void VelmorSymbol::paint(QPainter* painter) {
    paintSymbol(*painter, name_, boundingRect(), color_,
                window() ? window()->effectiveDevicePixelRatio() : 1);
}

} // namespace velmor
