#pragma once

#include <QPainterPath>
#include <QRectF>

namespace velmor {

/// A rounded rectangle whose corners ease into the straight edges, so that the curvature has no
/// jump where an arc would meet a line. A radius of half the shorter side or more gives a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

/// How far from its corner a continuous corner of this radius starts to bend, in units of the
/// radius.
inline constexpr double continuousCornerReach = 1.52866;

} // namespace velmor
