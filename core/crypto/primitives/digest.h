#pragma once

#include "base/error.h"
#include "crypto/secret.h"

namespace velmor::core::crypto {

using Digest = ByteArray<32>;

/// SHA-256 over the parts, one after the other.
Digest sha256(std::initializer_list<ByteSpan> parts);

/// Fills `out` by HKDF-SHA256, or fails with `KeyDerivationFailed`. An empty salt is RFC 5869's
/// default of zeros.
Result<> hkdf_sha256(ByteSpan salt, ByteSpan key_material, ByteSpan info,
                     std::span<std::uint8_t> out);

template <std::size_t Size>
Result<Secret<Size>> derive_secret(ByteSpan salt, ByteSpan key_material, ByteSpan info) {
    Secret<Size> secret;
    VELMOR_TRY(hkdf_sha256(salt, key_material, info, secret.writable()));
    return secret;
}

} // namespace velmor::core::crypto
