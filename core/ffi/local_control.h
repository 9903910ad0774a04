#pragma once

// The bytes of the local control socket. Each direction carries one frame: a big-endian 32-bit
// length, then a message of that many bytes. Every failure here is `InvalidInput`.

#include "base/bytes.h"
#include "base/error.h"
#include "ffi/records.h"

#include <cstdint>

namespace velmor::core::ffi {

/// The longest message that a frame may hold.
inline constexpr std::uint32_t LOCAL_FRAME_MAX = 1024 * 1024;

/// A whole request frame, ready for the socket. Fails if the message is too long for a frame.
FfiResult<Bytes> encode_local_request(std::uint64_t id, LocalRequestBody body);

/// How many bytes follow `header`, which must be four bytes that say 1 to `LOCAL_FRAME_MAX`.
FfiResult<std::uint32_t> local_frame_length(ByteSpan header);

/// Decodes and checks what follows the header. Comparing `in_reply_to` is left to the caller.
FfiResult<LocalResponse> decode_local_response(ByteSpan payload);

} // namespace velmor::core::ffi
