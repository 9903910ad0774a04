#include "VelmorMac/Views/MacPairView/MacPairQRTile.h"

#include "DuviduDesign/ContinuousCorners.h"

#include <QPainter>

namespace velmor {
namespace {

constexpr double gridSide = MacPairQRTile::side - 2 * MacPairQRTile::margin;
constexpr int finderSide = 7;
constexpr double dotShare = 0.88;
constexpr double dotRounding = 0.22;

bool inFinder(int row, int column, int count) {
    const bool top = row < finderSide;
    const bool left = column < finderSide;
    const bool bottom = row >= count - finderSide;
    const bool right = column >= count - finderSide;
    return (top && left) || (top && right) || (bottom && left);
}

QRectF centreSquare() {
    const double origin = (MacPairQRTile::side - MacPairQRTile::centreSide) / 2;
    return {origin, origin, MacPairQRTile::centreSide, MacPairQRTile::centreSide};
}

/// A rounded square whose radius is a share of its side.
void fillRounded(QPainter& painter, const QRectF& square, double rounding, const QColor& color) {
    painter.fillPath(continuousRoundedRect(square, rounding * square.width()), color);
}

} // namespace

MacPairQRTile::MacPairQRTile(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(side, side);
}

void MacPairQRTile::setPayload(const QString& payload) {
    if (payload == payload_)
        return;
    payload_ = payload;
    matrix_ = MacPairQRMatrix::build(payload.toStdString(), "M");
    Q_EMIT payloadChanged();
    update();
}

void MacPairQRTile::setLightColor(const QColor& color) {
    if (color == light_)
        return;
    light_ = color;
    Q_EMIT colorsChanged();
    update();
}

void MacPairQRTile::setDarkColor(const QColor& color) {
    if (color == dark_)
        return;
    dark_ = color;
    Q_EMIT colorsChanged();
    update();
}

void MacPairQRTile::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath tile = continuousRoundedRect(QRectF(0, 0, side, side), cornerRadius);
    painter->fillPath(tile, light_);
    if (!matrix_)
        return;
    painter->setClipPath(tile);
    draw(*matrix_, *painter, dark_, light_);
}

void MacPairQRTile::draw(const MacPairQRMatrix::Result& matrix, QPainter& painter,
                         const QColor& dark, const QColor& light) {
    const int count = matrix.moduleCount;
    if (count <= 0)
        return;
    const double pitch = gridSide / count;
    const double dot = dotShare * pitch;
    const QRectF clear = centreSquare();
    const auto cell = [&](int row, int column) {
        return QRectF(margin + column * pitch, margin + row * pitch, pitch, pitch);
    };

    // One path for every dot, filled once.
    QPainterPath dots;
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < count; ++column) {
            if (!matrix.modules[row][column] || inFinder(row, column, count))
                continue;
            const QRectF module = cell(row, column);
            if (module.intersects(clear))
                continue;
            const QPointF centre = module.center();
            dots.addPath(continuousRoundedRect(
                QRectF(centre.x() - dot / 2, centre.y() - dot / 2, dot, dot), dotRounding * dot));
        }
    }
    painter.fillPath(dots, dark);

    const double far = margin + (count - finderSide) * pitch;
    for (const QPointF origin :
         {QPointF(margin, margin), QPointF(far, margin), QPointF(margin, far)}) {
        const QRectF outer(origin, QSizeF(finderSide * pitch, finderSide * pitch));
        fillRounded(painter, outer, 0.3, dark);
        fillRounded(painter, outer.adjusted(pitch, pitch, -pitch, -pitch), 0.28, light);
        fillRounded(painter, outer.adjusted(2 * pitch, 2 * pitch, -2 * pitch, -2 * pitch), 0.32,
                    dark);
    }
}

} // namespace velmor
