#include "crypto/channel.h"

#include <limits>

namespace velmor::core::crypto::channel {
namespace {

constexpr std::uint64_t exhausted = std::numeric_limits<std::uint64_t>::max();

Aead::Nonce nonce_of(std::uint64_t sequence) {
    Aead::Nonce nonce{};
    std::ranges::copy_backward(to_big_endian(sequence), nonce.end());
    return nonce;
}

} // namespace

SessionChannel::SessionChannel(const Key& send_key, const Key& receive_key,
                               std::uint64_t first_sequence)
    : send_{Aead(send_key), first_sequence}, receive_{Aead(receive_key), first_sequence} {}

Result<std::uint64_t> SessionChannel::encrypt(ByteSpan plaintext, ByteSpan associated_data,
                                              Bytes& out) {
    if (send_.next_sequence == exhausted)
        return fail(VelmorError::NonceExhausted);
    VELMOR_TRY(send_.cipher.seal(nonce_of(send_.next_sequence), associated_data, plaintext, out));
    return send_.next_sequence++;
}

Result<Bytes> SessionChannel::decrypt(std::uint64_t sequence, ByteSpan sealed,
                                      ByteSpan associated_data) {
    const std::uint64_t expected = receive_.next_sequence;
    if (expected == exhausted)
        return fail(VelmorError::NonceExhausted);
    if (sequence != expected)
        return fail(
            {.kind = sequence < expected ? VelmorError::FrameReplay : VelmorError::FrameOutOfOrder,
             .expected = expected,
             .received = sequence});
    auto plaintext = receive_.cipher.open(nonce_of(sequence), associated_data, sealed);
    if (plaintext)
        ++receive_.next_sequence;
    return plaintext;
}

} // namespace velmor::core::crypto::channel
