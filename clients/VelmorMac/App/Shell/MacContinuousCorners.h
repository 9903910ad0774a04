#pragma once

#include <QPainterPath>

namespace velmor::MacContinuousCorners {

/// A rounded rectangle whose corners ease into the sides without a kink in the curvature. Each
/// corner reaches about 1.53 times the radius along its sides, so the radius is bounded by the
/// shorter side.
QPainterPath path(const QRectF& rect, double radius);

} // namespace velmor::MacContinuousCorners
