#pragma once

#include "crypto/secret.h"

namespace velmor::core::crypto {

using X25519PublicKey = ByteArray<32>;

X25519PublicKey x25519_public_key(const Key& secret);

/// Gives nothing if the peer's key has low order, which would make the shared secret all zeros.
std::optional<Key> x25519_shared_secret(const Key& secret, const X25519PublicKey& peer);

} // namespace velmor::core::crypto
