#include "channel/scheduler.h"

#include "channel/envelope.h"
#include "channel/take_front.h"

namespace velmor::core::channel {

void FrameScheduler::push(wire::Frame frame) {
    const bool is_bulk =
        frame.body &&
        is_one_of<wire::TerminalOutput, wire::FileChunk, wire::TerminalHistory, wire::HostImage>(
            *frame.body);
    (is_bulk ? bulk_ : priority_).push_back(std::move(frame));
}

std::optional<wire::Frame> FrameScheduler::pop() {
    return take_front(priority_.empty() ? bulk_ : priority_);
}

} // namespace velmor::core::channel
