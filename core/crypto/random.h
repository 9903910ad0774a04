#pragma once

#include "base/error.h"
#include "crypto/secret.h"

#include <functional>

namespace velmor::core::crypto {

/// Fills its argument with random bytes, or fails with `RandomnessFailed`.
using RandomSource = std::function<Result<>(std::span<std::uint8_t>)>;

/// The operating system's source.
Result<> system_random(std::span<std::uint8_t> out);

template <std::size_t Size>
Result<Secret<Size>> random_secret(const RandomSource& random) {
    Secret<Size> secret;
    VELMOR_TRY(random(secret.writable()));
    return secret;
}

} // namespace velmor::core::crypto
