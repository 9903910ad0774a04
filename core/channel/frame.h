#pragma once

#include "base/bytes.h"
#include "base/error.h"

#include <variant>

namespace velmor::core::channel {

/// The lanes of a channel, from the most urgent to the least.
enum class RecordChannel : std::uint8_t { Control, Keyframe, Patch, File };

inline constexpr std::size_t max_record_payload = 5 * 1024 * 1024;

/// The byte format of the stream: a big-endian length, then a body of that many bytes.
namespace frame {

inline constexpr std::uint8_t version = 2;
inline constexpr std::size_t length_size = 4;
inline constexpr std::size_t record_header_size = 12;

/// The largest bodies before and after establishment. The second leaves room for a largest payload
/// that compression made longer.
inline constexpr std::size_t max_handshake_body = 65'536;
inline constexpr std::size_t max_record_body = 5'767'220;

struct RecordHeader {
    RecordChannel lane = RecordChannel::Control;
    bool close = false;
    bool compressed = false;
    std::uint64_t sequence = 0;
};

struct HandshakeFrame {
    ByteSpan envelope;
};

struct RecordFrame {
    RecordHeader header;
    ByteSpan sealed;
};

using Parsed = std::variant<HandshakeFrame, RecordFrame>;

/// The result points into `body`. Fails with `MalformedFrame` or `ChannelProtocolMismatch`.
Result<Parsed> parse(ByteSpan body);

/// A whole frame around an encoded envelope, or `FrameTooLarge`.
Result<Bytes> encode_handshake(ByteSpan envelope);

/// Binds all of a header but its sequence, which enters through the nonce.
Bytes associated_data(const RecordHeader& header);

/// Writes the length and the header into the room left for them before the sealed payload, or fails
/// with `FrameTooLarge`.
Result<> finish_record(const RecordHeader& header, Bytes& frame);

} // namespace frame
} // namespace velmor::core::channel
