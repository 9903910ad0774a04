#pragma once

#include "wire/messages.h"

#include <deque>

namespace velmor::core::channel {

/// Orders envelopes before they are sealed, so that bulk data waits for everything else.
class FrameScheduler {
public:
    void push(wire::Frame frame);
    std::optional<wire::Frame> pop();

private:
    std::deque<wire::Frame> priority_;
    std::deque<wire::Frame> bulk_;
};

} // namespace velmor::core::channel
