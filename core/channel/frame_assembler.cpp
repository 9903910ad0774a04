#include "channel/frame_assembler.h"

#include "crypto/encoding.h"

#include <utility>

namespace velmor::core::channel {
namespace {

ByteSpan take(ByteSpan& input, std::size_t count) {
    return std::exchange(input, input.subspan(count)).first(count);
}

/// Moves input into `buffer` up to `size`, and says whether that was reached.
bool fill(Bytes& buffer, std::size_t size, ByteSpan& input) {
    buffer.reserve(size);
    const ByteSpan taken = take(input, std::min(size - buffer.size(), input.size()));
    buffer.insert(buffer.end(), taken.begin(), taken.end());
    return buffer.size() == size;
}

} // namespace

Result<std::optional<ByteSpan>> FrameAssembler::next(ByteSpan& input, std::size_t cap) {
    if (length_.empty())
        body_.clear();
    if (!fill(length_, frame::length_size, input))
        return std::nullopt;
    const std::size_t size = crypto::from_big_endian<std::uint32_t>(length_);
    if (size > cap)
        return fail({.kind = VelmorError::FrameTooLarge, .limit = cap});

    const bool in_one_piece = body_.empty() && input.size() >= size;
    if (!in_one_piece && !fill(body_, size, input))
        return std::nullopt;
    length_.clear();
    return in_one_piece ? take(input, size) : ByteSpan(body_);
}

} // namespace velmor::core::channel
