#include "VelmorKit/Onboarding/FoldClock.h"

#include "VelmorKit/Onboarding/FoldMark.h"

#include <algorithm>
#include <cmath>

namespace velmor {

double FoldClock::clampedSince(Date now) const {
    const double since = (now - *start_).count();
    return std::isnan(since) ? 0 : std::clamp(since, 0.0, FoldMark::assemblyDuration);
}

double FoldClock::elapsed(Date now) const {
    if (settled_)
        return FoldMark::assemblyDuration;
    return start_ ? clampedSince(now) : 0;
}

void FoldClock::begin(Date now) {
    if (!start_)
        start_ = now;
}

std::optional<double> FoldClock::remaining(Date now) const {
    if (settled_ || !start_)
        return std::nullopt;
    return FoldMark::assemblyDuration - clampedSince(now);
}

bool FoldClock::settleIfDone(Date now) {
    if (settled_)
        return true;
    if (!start_)
        return false;
    if ((now - *start_).count() >= FoldMark::assemblyDuration)
        settled_ = true;
    return settled_;
}

} // namespace velmor
