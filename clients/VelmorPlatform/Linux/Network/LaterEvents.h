#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <deque>

namespace velmor {

/// Reports an object's events on later turns, one a turn and in the order in which they happened.
/// An event may destroy the owner, and with it this queue and the events that still wait.
class LaterEvents {
public:
    explicit LaterEvents(Scheduler& scheduler) : scheduler_(scheduler) {}

    void post(Work event);

    /// Drops the events that wait.
    void clear();

private:
    void runNext();

    Scheduler& scheduler_;
    std::deque<Work> events_;
    Task turn_;
};

} // namespace velmor
