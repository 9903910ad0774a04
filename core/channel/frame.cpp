#include "channel/frame.h"

#include "crypto/labels.h"
#include "crypto/primitives/aead.h"

namespace velmor::core::channel::frame {
namespace {

using crypto::to_big_endian;

constexpr std::uint8_t handshake_kind = 1;
constexpr std::uint8_t record_kind = 2;
constexpr std::uint8_t close_kind = 3;

/// The version and the kind.
constexpr std::size_t prefix_size = 2;

constexpr std::uint8_t lane_byte(RecordChannel lane) {
    return static_cast<std::uint8_t>(std::to_underlying(lane) + 1);
}

crypto::ByteArray<4> leading_bytes(const RecordHeader& header) {
    return {version, header.close ? close_kind : record_kind, lane_byte(header.lane),
            header.compressed};
}

Result<Parsed> parse_record(ByteSpan body, bool close) {
    if (body.size() < record_header_size + crypto::Aead::tag_size)
        return fail(VelmorError::MalformedFrame);
    const std::uint8_t lane = body[2];
    const std::uint8_t flags = body[3];
    const bool on_control = lane == lane_byte(RecordChannel::Control);
    if (lane == 0 || lane > lane_byte(RecordChannel::File) || (close && !on_control) ||
        flags > (on_control ? 0 : 1))
        return fail(VelmorError::MalformedFrame);
    return RecordFrame{
        .header = {.lane = static_cast<RecordChannel>(lane - 1),
                   .close = close,
                   .compressed = flags == 1,
                   .sequence = crypto::from_big_endian<std::uint64_t>(body.subspan(4))},
        .sealed = body.subspan(record_header_size),
    };
}

} // namespace

Result<Parsed> parse(ByteSpan body) {
    if (!body.empty() && body[0] != version)
        return fail({.kind = VelmorError::ChannelProtocolMismatch,
                     .expected = version,
                     .received = body[0]});
    if (body.size() < prefix_size)
        return fail(VelmorError::MalformedFrame);
    const std::uint8_t kind = body[1];
    if (kind == handshake_kind)
        return HandshakeFrame{body.subspan(prefix_size)};
    if (kind == record_kind || kind == close_kind)
        return parse_record(body, kind == close_kind);
    return fail(VelmorError::MalformedFrame);
}

Result<Bytes> encode_handshake(ByteSpan envelope) {
    const std::size_t body_size = prefix_size + envelope.size();
    if (body_size > max_handshake_body)
        return fail({.kind = VelmorError::FrameTooLarge, .limit = max_handshake_body});
    return crypto::concatenate({to_big_endian(static_cast<std::uint32_t>(body_size)),
                                std::array{version, handshake_kind}, envelope});
}

Bytes associated_data(const RecordHeader& header) {
    return crypto::concatenate({bytes_of(crypto::labels::record), leading_bytes(header)});
}

Result<> finish_record(const RecordHeader& header, Bytes& frame) {
    const std::size_t body_size = frame.size() - length_size;
    if (body_size > max_record_body)
        return fail({.kind = VelmorError::FrameTooLarge, .limit = max_record_body});
    auto out = frame.begin();
    out = std::ranges::copy(to_big_endian(static_cast<std::uint32_t>(body_size)), out).out;
    out = std::ranges::copy(leading_bytes(header), out).out;
    std::ranges::copy(to_big_endian(header.sequence), out);
    return {};
}

} // namespace velmor::core::channel::frame
