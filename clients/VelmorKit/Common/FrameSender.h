#pragma once

#include "VelmorCoreFFI/Records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace velmor {

/// How a model reaches its host. Returns the sequence number of the frame, which a reply carries as
/// its in-reply-to, or nothing when the frame was not written. Every model that takes one refuses
/// an empty one where it is given, with `requireSender`.
using FrameSender = std::function<std::optional<std::uint64_t>(FrameBody)>;

/// Gives `send` back; throws `std::invalid_argument` when it is empty, which could only fail at the
/// first send.
inline FrameSender requireSender(FrameSender send) {
    if (!send)
        throw std::invalid_argument("a model was given an empty FrameSender");
    return send;
}

} // namespace velmor
