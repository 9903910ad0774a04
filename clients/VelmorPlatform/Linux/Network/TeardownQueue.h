#pragma once

#include "VelmorPlatform/Time.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

namespace velmor {

/// Teardowns in the order they were asked for, each of which may be held until a moment of its
/// own, read again each time the queue is asked, as it may move later while the teardown waits. At
/// most `limit` are held at once: one more makes the one held longest go at once, so that a
/// network that comes and goes can't pile them up.
class TeardownQueue {
public:
    using Teardown = std::function<void()>;
    using Moment = std::function<Instant()>;

    explicit TeardownQueue(std::size_t limit) : limit_(limit) {}

    void add(Moment notBefore, Teardown teardown);

    /// The next teardown to run at `now`: the first whose moment has come, else the one held
    /// longest while more than the limit are held, or with `isStopping` at all.
    std::optional<Teardown> take(Instant now, bool isStopping = false);

    /// The earliest moment at which `take` has something to give, when it has nothing now.
    std::optional<Instant> nextMoment() const;

    bool isEmpty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }

private:
    struct Waiting {
        Moment notBefore;
        Teardown teardown;
    };

    Teardown pop(std::deque<Waiting>::iterator at);

    std::size_t limit_;
    std::deque<Waiting> waiting_;
};

} // namespace velmor
