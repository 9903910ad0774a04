#include "DuviduDesign/ContinuousRectangle.h"

#include "DuviduDesign/ContinuousCorners.h"

#include <QPainter>

namespace velmor {

ContinuousRectangle::ContinuousRectangle(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ContinuousRectangle::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = boundingRect();
    if (color_.alpha() > 0)
        painter->fillPath(continuousRoundedRect(bounds, radius_), color_);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // Stroking the outline inset by half the width keeps the whole border inside it.
        const double inset = borderWidth_ / 2;
        const QPainterPath outline = continuousRoundedRect(
            bounds.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius_ - inset));
        painter->strokePath(
            outline, QPen(borderColor_, borderWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
}

} // namespace velmor
