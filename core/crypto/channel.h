#pragma once

#include "crypto/primitives/aead.h"

namespace velmor::core::crypto::channel {

/// The record cipher of one session: a key and a strictly rising sequence for each direction.
/// A call that fails leaves its sequence where it was.
class SessionChannel {
public:
    /// A session starts at sequence 0 in both directions.
    SessionChannel(const Key& send_key, const Key& receive_key, std::uint64_t first_sequence = 0);

    /// Appends the ciphertext and its tag to `out`, and gives the sequence that it used. Fails with
    /// `NonceExhausted` or `SessionEncryptionFailed`.
    Result<std::uint64_t> encrypt(ByteSpan plaintext, ByteSpan associated_data, Bytes& out);

    /// Opens the very next record and no other. Fails with `NonceExhausted`, `FrameReplay`,
    /// `FrameOutOfOrder` or `SessionAuthenticationFailed`.
    Result<Bytes> decrypt(std::uint64_t sequence, ByteSpan sealed, ByteSpan associated_data);

private:
    struct Direction {
        Aead cipher;
        std::uint64_t next_sequence;
    };

    Direction send_;
    Direction receive_;
};

} // namespace velmor::core::crypto::channel
