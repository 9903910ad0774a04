#include "crypto/secret.h"

#include <openssl/crypto.h>

namespace velmor::core::crypto {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

bool equal_in_constant_time(ByteSpan left, ByteSpan right) {
    return left.size() == right.size() &&
           CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

bool is_all_zero(ByteSpan bytes) {
    volatile std::uint8_t any = 0;
    for (const std::uint8_t byte : bytes)
        any = any | byte;
    return any == 0;
}

} // namespace velmor::core::crypto
