#pragma once

#include "VelmorKit/Link/Relay/WANFailure.h"
#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Scheduler.h"

#include <deque>

namespace velmor {

/// A bounded stream of received messages with one reader. It always ends with a failure, which the
/// reader gets after the messages that came before it. Main thread only.
class WANInbound {
public:
    WANInbound(Scheduler& scheduler, std::size_t capacity)
        : scheduler_(scheduler), capacity_(capacity) {}

    /// Hands the message straight to a waiting reader, or queues it. When the queue is full the
    /// message is dropped and the stream ends with `transport`. False unless the message was taken.
    bool yield(Bytes message);

    /// Ends the stream, unless it has ended already.
    void finish(WANFailure failure);

    /// The same, and drops the messages that wait.
    void abort(WANFailure failure);

    /// Waits for the next message or the end. Don't call it again before `done` was called.
    void next(Completion<WANResult<Bytes>> done);

private:
    void deliverSoon();

    Scheduler& scheduler_;
    std::size_t capacity_;
    std::deque<Bytes> messages_;
    std::optional<WANFailure> ending_;
    Completion<WANResult<Bytes>> reader_;
    Task delivery_;
};

} // namespace velmor
