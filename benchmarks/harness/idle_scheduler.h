#pragma once

#include "VelmorPlatform/Scheduler.h"

namespace velmor::bench {

/// A scheduler whose clocks stand still and which runs no deferred work, for models whose timed
/// path defers none. Only a benchmark that links the platform layer includes it.
class IdleScheduler final : public Scheduler {
public:
    Instant now() const override { return {}; }
    Date wallClock() const override { return {}; }

private:
    void runInBackground(Work, std::function<void()>) override {}
};

} // namespace velmor::bench
