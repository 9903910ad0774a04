#include "VelmorMac/App/Shell/MacContinuousCorners.h"

#include <algorithm>
#include <array>

namespace velmor::MacContinuousCorners {
namespace {

/// How far a corner reaches along a side, in radii.
constexpr double reach = 1.52866483;

/// One corner from the end of the top side to the start of the right side, in radii from the
/// top-right point: x measured leftwards, y downwards.
struct Point {
    double x;
    double y;
};
constexpr std::array<Point, 3> firstCurve{
    {{1.08849323, 0}, {0.86840689, 0}, {0.66993427, 0.06549600}}};
constexpr Point joint{0.63149399, 0.07491100};
constexpr std::array<Point, 3> secondCurve{
    {{0.37282392, 0.16905899}, {0.16906013, 0.37282401}, {0.07491176, 0.63149399}}};
constexpr std::array<Point, 3> thirdCurve{{{0, 0.86840701}, {0, 1.08849299}, {0, reach}}};

} // namespace

QPainterPath path(const QRectF& rect, double radius) {
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / reach);
    QPainterPath path;
    // Each corner is the top-right one turned: `across` runs along the side before the corner
    // towards it, `down` along the side after it.
    struct Corner {
        QPointF at;
        QPointF across;
        QPointF down;
    };
    const std::array<Corner, 4> corners{{{rect.topRight(), {1, 0}, {0, 1}},
                                         {rect.bottomRight(), {0, 1}, {-1, 0}},
                                         {rect.bottomLeft(), {-1, 0}, {0, -1}},
                                         {rect.topLeft(), {0, -1}, {1, 0}}}};
    for (const Corner& corner : corners) {
        const auto point = [&](Point p) {
            return corner.at - corner.across * (p.x * r) + corner.down * (p.y * r);
        };
        const QPointF start = point({reach, 0});
        if (path.isEmpty())
            path.moveTo(start);
        else
            path.lineTo(start);
        path.cubicTo(point(firstCurve[0]), point(firstCurve[1]), point(firstCurve[2]));
        path.lineTo(point(joint));
        path.cubicTo(point(secondCurve[0]), point(secondCurve[1]), point(secondCurve[2]));
        path.cubicTo(point(thirdCurve[0]), point(thirdCurve[1]), point(thirdCurve[2]));
    }
    path.closeSubpath();
    return path;
}

} // namespace velmor::MacContinuousCorners
