#include "VelmorMac/Shell/MacPopoverPanel.h"

#include "DuviduDesign/Blur.h"
#include "DuviduDesign/ContinuousCorners.h"
#include "DuviduDesign/PainterNode.h"
#include "DuviduDesign/VelmorSemanticColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <array>
#include <cmath>

namespace velmor {
namespace {

/// The popover's own colour, drawn over the material.
const QColor& popoverColor() {
    static const QColor colour(30, 36, 31, 245);
    return colour;
}

QColor token(std::string_view name, double opacity = 1) {
    const auto& [red, green, blue, alpha] = VelmorSemanticColor::definition(name).value;
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha * opacity));
}

const QColor& edgeColor() {
    static const QColor colour = token("lineStrong");
    return colour;
}

/// Shadows are of the ground's colour.
const QColor& shadowColor() {
    static const QColor colour = token("ground", MacPopoverPanel::shadowOpacity);
    return colour;
}

/// How far the blur reaches beyond the shape that casts the shadow, in points, with a pixel to
/// spare.
constexpr double shadowReach = MacPopoverPanel::shadowRadius + 2;

/// What the panel draws: the item's size, its corners and its margins.
struct PanelShape {
    QSizeF size;
    double radius = 0;
    double margin = 0;
    double topMargin = 0;
    double bottomMargin = 0;

    bool hasMargins() const { return margin > 0 || topMargin > 0 || bottomMargin > 0; }
    QRectF panel() const {
        return QRectF(margin, topMargin, size.width() - 2 * margin,
                      size.height() - topMargin - bottomMargin);
    }
};

/// Splits a length into a start and an end that are drawn as they are and a middle between them
/// that is stretched: `tile` is the tile's length, `length` the one to cover, `stretched` the
/// tile's middle.
struct Slices {
    std::array<double, 3> tile;
    std::array<double, 3> drawn;
};

Slices slices(double tile, double length, double stretched) {
    if (tile >= length)
        return {{length, 0, 0}, {length, 0, 0}};
    const double end = (tile - stretched) / 2;
    return {{end, stretched, end}, {end, length - 2 * end, end}};
}

/// Draws the panel, with the shadow's tile kept from one drawing to the next.
class PanelNode final : public PainterNode {
public:
    PanelShape shape;

private:
    void paint(QPainter& painter, double scale) override;
    void paintShadow(QPainter& painter, double scale);
    const QImage& shadowTile(QSizeF size, double scale);

    QImage tile_;
    QSizeF tileFor_;
    double tileRadius_ = -1;
    double tileScale_ = 0;
};

void PanelNode::paint(QPainter& painter, double scale) {
    const QRectF panel = shape.panel();
    if (panel.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = continuousRoundedRect(panel, shape.radius);
    if (shape.hasMargins()) {
        // Only around the panel: beneath it, the shadow would show through the panel's colour.
        QPainterPath around;
        around.addRect(rect());
        painter.save();
        painter.setClipPath(around.subtracted(outline), Qt::IntersectClip);
        paintShadow(painter, scale);
        painter.restore();
    }

    painter.fillPath(outline, popoverColor());
    // The hairline lies inside the panel, so the edge isn't cut by the item's bounds.
    const QPainterPath edge =
        continuousRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), shape.radius - 0.5);
    painter.strokePath(edge, QPen(edgeColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

void PanelNode::paintShadow(QPainter& painter, double scale) {
    const QRectF caster = shape.panel().translated(0, MacPopoverPanel::shadowOffset);
    // Past its corners and the blur's reach, the shadow is the same all along an edge: the tile
    // has two points of that, which stretch to the panel's length.
    constexpr double stretched = 2;
    // In whole points, so that the slices meet on whole pixels.
    const double corner =
        std::ceil(shape.radius * continuousCornerReach + MacPopoverPanel::shadowRadius + 1);
    const QSizeF tileSize(std::min(caster.width(), 2 * corner + stretched),
                          std::min(caster.height(), 2 * corner + stretched));
    const QImage& tile = shadowTile(tileSize, scale);
    const double room = 2 * shadowReach;
    const Slices across = slices(tileSize.width() + room, caster.width() + room, stretched);
    const Slices down = slices(tileSize.height() + room, caster.height() + room, stretched);
    // Without antialiasing, slices that share an edge round it alike, and no seam shows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPointF source;
    QPointF target = caster.topLeft() - QPointF(shadowReach, shadowReach);
    for (std::size_t row = 0; row < 3; ++row) {
        source.setX(0);
        target.setX(caster.left() - shadowReach);
        for (std::size_t column = 0; column < 3; ++column) {
            const QSizeF from(across.tile[column], down.tile[row]);
            const QSizeF to(across.drawn[column], down.drawn[row]);
            if (!to.isEmpty())
                painter.drawImage(QRectF(target, to), tile, QRectF(source * scale, from * scale));
            source.rx() += from.width();
            target.rx() += to.width();
        }
        source.ry() += down.tile[row];
        target.ry() += down.drawn[row];
    }
}

const QImage& PanelNode::shadowTile(QSizeF size, double scale) {
    if (tileFor_ == size && tileRadius_ == shape.radius && tileScale_ == scale)
        return tile_;
    tileFor_ = size;
    tileRadius_ = shape.radius;
    tileScale_ = scale;
    const QSizeF room = size + QSizeF(2 * shadowReach, 2 * shadowReach);
    tile_ = QImage((room * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    tile_.setDevicePixelRatio(scale);
    tile_.fill(Qt::transparent);
    {
        QPainter painter(&tile_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            continuousRoundedRect(QRectF(QPointF(shadowReach, shadowReach), size), shape.radius),
            shadowColor());
    }
    // Every channel is blurred, the colour with its coverage: the shadow keeps one colour, of
    // which less lies over the desktop as it fades.
    blur(tile_, MacPopoverPanel::shadowRadius / 3 * scale);
    return tile_;
}

} // namespace

MacPopoverPanel::MacPopoverPanel(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void MacPopoverPanel::setRadius(double radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    update();
    Q_EMIT radiusChanged();
}

void MacPopoverPanel::setMargin(double margin) {
    if (margin == margin_)
        return;
    margin_ = margin;
    update();
    Q_EMIT marginChanged();
}

void MacPopoverPanel::setTopMargin(double margin) {
    if (margin == topMargin_)
        return;
    topMargin_ = margin;
    update();
    Q_EMIT marginChanged();
}

void MacPopoverPanel::setBottomMargin(double margin) {
    if (margin == bottomMargin_)
        return;
    bottomMargin_ = margin;
    update();
    Q_EMIT marginChanged();
}

QSGNode* MacPopoverPanel::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    auto* panel = node ? static_cast<PanelNode*>(node) : new PanelNode;
    panel->shape = {size(), radius_, margin_, topMargin_, bottomMargin_};
    panel->place(window(), boundingRect());
    return panel;
}

} // namespace velmor
