#include "support/ManualScheduler.h"

#include <algorithm>

namespace velmor::testing {

void ManualScheduler::setWallClock(Date date) {
    origin_ = now_;
    wallClockOrigin_ = date;
}

void ManualScheduler::advance(Duration span) {
    const Instant end = now_ + span;
    for (auto next = nextDeadline(); next && *next <= end; next = nextDeadline()) {
        now_ = std::max(now_, *next);
        runDueWork();
    }
    now_ = end;
}

void ManualScheduler::runInBackground(Work work, std::function<void()> finished) {
    post([work = std::move(work), finished = std::move(finished)]() mutable {
        work();
        finished();
    }).detach();
}

} // namespace velmor::testing
