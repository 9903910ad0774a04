#include "DuviduDesign/ContinuousCorners.h"

#include <algorithm>
#include <array>

namespace velmor {
namespace {

struct Point {
    double along;  // from the corner, along the edge that the corner leaves
    double across; // from that edge, inwards
};

// One corner, from the edge before it to the edge after it, as three cubic curves. The points are
// in units of the radius; the middle curve is close to a circular arc, the outer two ease it into
// the edges.
constexpr std::array<std::array<Point, 3>, 3> cornerCurves{{
    {{{1.08849, 0}, {0.86840, 0.02119}, {0.66993, 0.06414}}},
    {{{0.37282, 0.12417}, {0.12417, 0.37282}, {0.06414, 0.66993}}},
    {{{0.02119, 0.86840}, {0, 1.08849}, {0, continuousCornerReach}}},
}};

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double half = std::min(rect.width(), rect.height()) / 2;
    radius = std::clamp(radius, 0.0, half);
    if (radius * continuousCornerReach > half) {
        // Too little room to ease in: round with plain arcs, which at half the side is a capsule.
        path.addRoundedRect(rect, radius, radius);
        return path;
    }

    // Each corner maps (along, across) into the rectangle: its position, the direction in which
    // the path arrives and the inward direction of the edge it arrives on.
    struct Corner {
        QPointF at;
        QPointF arriving;
        QPointF inward;
    };
    const std::array<Corner, 4> corners{{
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    }};
    const auto map = [radius](const Corner& corner, Point point) {
        return corner.at - corner.arriving * (point.along * radius) +
               corner.inward * (point.across * radius);
    };
    // The curve's points, read from the edge it leaves, mirror those of the edge it reaches.
    path.moveTo(rect.left() + continuousCornerReach * radius, rect.top());
    for (const Corner& corner : corners) {
        path.lineTo(map(corner, {continuousCornerReach, 0}));
        for (const auto& curve : cornerCurves)
            path.cubicTo(map(corner, curve[0]), map(corner, curve[1]), map(corner, curve[2]));
    }
    path.closeSubpath();
    return path;
}

} // namespace velmor
