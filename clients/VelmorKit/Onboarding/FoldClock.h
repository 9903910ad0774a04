#pragma once

#include "VelmorPlatform/Time.h"

#include <optional>

namespace velmor {

/// Times one assembly of the first-run hero: empty until it begins, then assembling, then
/// settled for good. There is no reset; a new hero starts with a new clock.
class FoldClock {
public:
    const std::optional<Date>& start() const { return start_; }
    bool settled() const { return settled_; }

    /// Seconds into the assembly, within [0, 3.2]: 0 before it began, 3.2 once settled. A date
    /// before the start counts as no time elapsed.
    double elapsed(Date now) const;

    /// Sets the start the first time only.
    void begin(Date now);

    /// Seconds until the end; nothing before the start or once settled.
    std::optional<double> remaining(Date now) const;

    /// Settles the clock once the whole assembly has passed, and says whether it is settled.
    bool settleIfDone(Date now);

    void settleNow() { settled_ = true; }

    bool operator==(const FoldClock&) const = default;

private:
    /// Seconds since the start, within [0, 3.2]; a value that isn't a number counts as 0.
    double clampedSince(Date now) const;

    std::optional<Date> start_;
    bool settled_ = false;
};

} // namespace velmor
