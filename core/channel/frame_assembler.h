#pragma once

#include "channel/frame.h"

#include <optional>

namespace velmor::core::channel {

/// Cuts a byte stream into frame bodies. It copies a byte at most once, and not at all when its
/// frame arrives in one piece.
class FrameAssembler {
public:
    /// Takes bytes off the front of `input` until a frame is whole, and gives its body, which lasts
    /// until the next call. Gives nothing when the input runs out first. A length above `cap` fails
    /// with `FrameTooLarge` as soon as its four bytes are in.
    Result<std::optional<ByteSpan>> next(ByteSpan& input, std::size_t cap);

private:
    Bytes length_;
    Bytes body_;
};

} // namespace velmor::core::channel
