#include "DuviduDesign/ContinuousRectangle.h"

#include "DuviduDesign/ContinuousCorners.h"
#include "DuviduDesign/PainterNode.h"

#include <QPainter>
#include <QPainterPath>

namespace velmor {
namespace {

struct Look {
    QColor color;
    double radius = 0;
    QColor borderColor;
    double borderWidth = 0;
};

class RectangleNode final : public PainterNode {
public:
    Look look;

private:
    void paint(QPainter& painter, double) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        if (look.color.alpha() > 0)
            painter.fillPath(continuousRoundedRect(bounds, look.radius), look.color);
        if (look.borderWidth > 0 && look.borderColor.alpha() > 0) {
            // Stroking the outline inset by half the width keeps the whole border inside it.
            const double inset = look.borderWidth / 2;
            const QPainterPath outline = continuousRoundedRect(
                bounds.adjusted(inset, inset, -inset, -inset), std::max(0.0, look.radius - inset));
            painter.strokePath(outline, QPen(look.borderColor, look.borderWidth, Qt::SolidLine,
                                             Qt::FlatCap, Qt::MiterJoin));
        }
    }
};

} // namespace

ContinuousRectangle::ContinuousRectangle(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

QSGNode* ContinuousRectangle::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    if (width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    auto* rectangle = node ? static_cast<RectangleNode*>(node) : new RectangleNode;
    rectangle->look = {color_, radius_, borderColor_, borderWidth_};
    rectangle->place(window(), boundingRect());
    return rectangle;
}

} // namespace velmor
