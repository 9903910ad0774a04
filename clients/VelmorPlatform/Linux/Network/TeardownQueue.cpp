#include "VelmorPlatform/Linux/Network/TeardownQueue.h"

#include <algorithm>

namespace velmor {

void TeardownQueue::add(Moment notBefore, Teardown teardown) {
    waiting_.push_back({std::move(notBefore), std::move(teardown)});
}

std::optional<TeardownQueue::Teardown> TeardownQueue::take(Instant now, bool isStopping) {
    if (waiting_.empty())
        return std::nullopt;
    const auto due = std::ranges::find_if(
        waiting_, [now](const Waiting& waiting) { return waiting.notBefore() <= now; });
    if (due != waiting_.end())
        return pop(due);
    // Those left are all held.
    if (isStopping || waiting_.size() > limit_)
        return pop(waiting_.begin());
    return std::nullopt;
}

std::optional<Instant> TeardownQueue::nextMoment() const {
    if (waiting_.empty())
        return std::nullopt;
    Instant earliest = Instant::max();
    for (const Waiting& waiting : waiting_)
        earliest = std::min(earliest, waiting.notBefore());
    return earliest;
}

TeardownQueue::Teardown TeardownQueue::pop(std::deque<Waiting>::iterator at) {
    Teardown teardown = std::move(at->teardown);
    waiting_.erase(at);
    return teardown;
}

} // namespace velmor
