#pragma once

#include "crypto/encoding.h"

#include <utility>

namespace velmor::core::crypto {

/// Overwrites the bytes with zeros in a way that the optimiser must keep.
void wipe(std::span<std::uint8_t> bytes) noexcept;

/// These two take a time that depends on the lengths alone.
bool equal_in_constant_time(ByteSpan left, ByteSpan right);
bool is_all_zero(ByteSpan bytes);

/// Secret bytes of a fixed number, which exist in one place: moving or destroying them wipes it.
template <std::size_t Size>
class Secret {
public:
    Secret() = default;
    explicit Secret(std::span<const std::uint8_t, Size> bytes) {
        std::ranges::copy(bytes, bytes_.begin());
    }
    Secret(Secret&& other) noexcept : bytes_(other.bytes_) { wipe(other.bytes_); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            wipe(other.bytes_);
        }
        return *this;
    }
    ~Secret() { wipe(bytes_); }

    std::span<const std::uint8_t, Size> bytes() const { return bytes_; }
    std::span<std::uint8_t, Size> writable() { return bytes_; }

private:
    ByteArray<Size> bytes_{};
};

using Key = Secret<32>;

/// Secret bytes whose number is known only at run time. They never grow, so no copy is left behind.
class SecretBytes {
public:
    explicit SecretBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
    SecretBytes(SecretBytes&&) noexcept = default;
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        bytes_.swap(other.bytes_);
        return *this;
    }
    ~SecretBytes() { wipe(bytes_); }

    ByteSpan bytes() const { return bytes_; }
    std::span<std::uint8_t> writable() { return bytes_; }

private:
    Bytes bytes_;
};

} // namespace velmor::core::crypto
