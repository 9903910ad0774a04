#pragma once

#include "VelmorCoreFFI/Records.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

/// How a model reaches its host. Returns the sequence number of the frame, which a reply carries as
/// its in-reply-to, or nothing when the frame was not written.
using FrameSender = std::function<std::optional<std::uint64_t>(FrameBody)>;

} // namespace velmor
