#include "VelmorPlatform/Linux/Network/LaterEvents.h"

namespace velmor {

void LaterEvents::post(Work event) {
    events_.push_back(std::move(event));
    if (!turn_.isPending())
        turn_ = scheduler_.post([this] { runNext(); });
}

void LaterEvents::clear() {
    events_.clear();
    turn_.cancel();
}

void LaterEvents::runNext() {
    Work event = std::move(events_.front());
    events_.pop_front();
    // The next turn is asked for first: the event may destroy this queue.
    if (!events_.empty())
        turn_ = scheduler_.post([this] { runNext(); });
    event();
}

} // namespace velmor
