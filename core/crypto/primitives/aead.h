#pragma once

#include "base/error.h"
#include "crypto/secret.h"

#include <memory>

struct evp_cipher_ctx_st;

namespace velmor::core::crypto {

/// ChaCha20-Poly1305 (RFC 8439) under one key, which is wiped with this object.
class Aead {
public:
    using Nonce = ByteArray<12>;
    static constexpr std::size_t tag_size = 16;

    explicit Aead(const Key& key);

    /// Appends the ciphertext and its tag to `out`, or fails with `SessionEncryptionFailed` and
    /// leaves it as it was.
    Result<> seal(const Nonce& nonce, ByteSpan associated_data, ByteSpan plaintext, Bytes& out);

    /// Gives the plaintext, or fails with `SessionAuthenticationFailed`.
    Result<Bytes> open(const Nonce& nonce, ByteSpan associated_data, ByteSpan sealed);

private:
    enum class Direction : std::uint8_t { Open, Seal };
    struct Free {
        void operator()(evp_cipher_ctx_st* context) const;
    };

    bool transform(Direction direction, const Nonce& nonce, ByteSpan associated_data, ByteSpan in,
                   std::uint8_t* out);
    bool finish();

    std::unique_ptr<evp_cipher_ctx_st, Free> context_;
};

} // namespace velmor::core::crypto
