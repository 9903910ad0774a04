#include "VelmorKit/Terminal/TouchScroll.h"

#include <algorithm>
#include <cmath>

namespace velmor::TouchScroll {

namespace {

// 1000 · ln(0.998): the per-second rate at which the velocity decays.
const double decay = 1000.0 * std::log(0.998);

} // namespace

double lines(double drag, double lineHeight) {
    if (!std::isfinite(drag) || !std::isfinite(lineHeight) || lineHeight <= 0) {
        return 0;
    }
    return drag / lineHeight;
}

Deceleration::Deceleration(double velocity)
    : isActive_(std::isfinite(velocity) && std::fabs(velocity) >= minimumVelocity) {
    initialVelocity_ = isActive_ ? std::clamp(velocity, -maximumVelocity, maximumVelocity) : 0.0;
}

double Deceleration::advance(double step) {
    if (step == 0) {
        return 0;
    }
    if (!(step > 0 && step <= maximumStep)) { // also catches not-a-number
        isActive_ = false;
        return 0;
    }
    if (!isActive_) {
        return 0;
    }
    const double t0 = elapsed_;
    const double t1 = std::min(t0 + step, maximumDuration);
    elapsed_ = t1;
    // expm1 keeps the precision of the small difference between the two exponentials.
    const double distance =
        initialVelocity_ * (std::expm1(decay * t0) - std::expm1(decay * t1)) / std::fabs(decay);
    if (t1 >= maximumDuration ||
        std::fabs(initialVelocity_ * std::exp(decay * t1)) < minimumVelocity) {
        isActive_ = false;
    }
    return distance;
}

} // namespace velmor::TouchScroll
