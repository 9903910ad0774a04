#include "channel/record.h"

#include <lz4.h>

#include <bit>

namespace velmor::core::channel {
namespace {

/// A compressed payload starts with its original size, the one little-endian number of the format.
constexpr std::size_t size_field = 4;

Bytes compress(ByteSpan payload) {
    const int size = static_cast<int>(payload.size());
    const int bound = LZ4_compressBound(size);
    Bytes packed(size_field + static_cast<std::size_t>(bound));
    std::ranges::reverse_copy(crypto::to_big_endian(static_cast<std::uint32_t>(size)),
                              packed.begin());
    const int written = LZ4_compress_default(
        text_of(payload).data(), reinterpret_cast<char*>(packed.data() + size_field), size, bound);
    packed.resize(size_field + static_cast<std::size_t>(written));
    return packed;
}

Result<Bytes> decompress(ByteSpan packed) {
    if (packed.size() < size_field)
        return fail(VelmorError::MalformedFrame);
    const std::size_t size = std::byteswap(crypto::from_big_endian<std::uint32_t>(packed));
    VELMOR_TRY(check_payload_size(size));
    const std::string_view block = text_of(packed.subspan(size_field));
    Bytes payload(size);
    const int written = LZ4_decompress_safe(block.data(), reinterpret_cast<char*>(payload.data()),
                                            static_cast<int>(block.size()), static_cast<int>(size));
    if (written < 0)
        return fail(VelmorError::MalformedFrame);
    payload.resize(static_cast<std::size_t>(written));
    payload.shrink_to_fit();
    return payload;
}

} // namespace

Result<> check_payload_size(std::size_t size) {
    if (size > max_record_payload)
        return fail({.kind = VelmorError::RecordPayloadTooLarge, .limit = max_record_payload});
    return {};
}

Result<Bytes> encrypt_record(RecordCipher& cipher, RecordChannel lane, bool close,
                             ByteSpan payload) {
    frame::RecordHeader header{
        .lane = lane,
        .close = close,
        .compressed = !close && (lane == RecordChannel::Keyframe || lane == RecordChannel::Patch),
    };
    const Bytes packed = header.compressed ? compress(payload) : Bytes();
    Bytes whole(frame::length_size + frame::record_header_size);
    const auto sequence = cipher.encrypt(header.compressed ? ByteSpan(packed) : payload,
                                         frame::associated_data(header), whole);
    VELMOR_TRY(sequence);
    header.sequence = *sequence;
    VELMOR_TRY(frame::finish_record(header, whole));
    return whole;
}

Result<Bytes> open_record(RecordCipher& cipher, const frame::RecordFrame& record) {
    auto plaintext = cipher.decrypt(record.header.sequence, record.sealed,
                                    frame::associated_data(record.header));
    if (plaintext && record.header.compressed)
        return decompress(*plaintext);
    return plaintext;
}

} // namespace velmor::core::channel
