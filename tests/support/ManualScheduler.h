#pragma once

#include "VelmorPlatform/Scheduler.h"

namespace velmor::testing {

/// A scheduler whose clocks move, and whose work runs, only when the test says so. Background work
/// takes a turn of its own on the test's thread.
class ManualScheduler final : public Scheduler {
public:
    Instant now() const override { return now_; }
    Date wallClock() const override { return wallClockOrigin_ + (now_ - origin_); }

    /// Sets the wall clock alone. It starts at 1,800,000,000 seconds after 1970.
    void setWallClock(Date date);

    /// Runs the work that is due, but not the work which that posts.
    void runOneTurn() { runDueWork(); }

    /// Runs turns until nothing is due.
    void runUntilIdle() { advance(Duration::zero()); }

    /// Moves both clocks on, stopping at each deadline on the way to run its work.
    void advance(Duration span);

    bool hasPendingWork() const { return nextDeadline().has_value(); }

private:
    void runInBackground(Work work, std::function<void()> finished) override;

    Instant now_{1000s};
    Instant origin_ = now_;
    Date wallClockOrigin_ = dateFromUnixSeconds(1'800'000'000);
};

} // namespace velmor::testing
