#pragma once

#include "crypto/random.h"

namespace velmor::core::crypto {

using PairingId = ByteArray<16>;

/// Proves to a host that the device saw its invitation. It never leaves the core.
class OneTimeSecret {
public:
    static constexpr std::size_t size = 32;

    /// Fails with `MalformedPairingPayload` for another length or for all zeros.
    static Result<OneTimeSecret> from_bytes(ByteSpan bytes);
    static Result<OneTimeSecret> generate(const RandomSource& random = system_random);

    ByteSpan bytes() const { return secret_.bytes(); }

private:
    explicit OneTimeSecret(Secret<size> secret) : secret_(std::move(secret)) {}

    Secret<size> secret_;
};

/// Lets the rendezvous service forward a pairing. It is no credential.
class RendezvousToken {
public:
    /// These two fail with `MalformedPairingPayload` for anything but 16 bytes, or for all zeros.
    static Result<RendezvousToken> from_bytes(ByteSpan bytes);
    static Result<RendezvousToken> decode(std::string_view text);
    static Result<RendezvousToken> generate(const RandomSource& random = system_random);

    ByteSpan bytes() const { return bytes_; }

    /// 22 characters of URL-safe base64.
    std::string encode() const;

private:
    using Array = ByteArray<16>;
    explicit RendezvousToken(const Array& bytes) : bytes_(bytes) {}

    Array bytes_;
};

/// What a user types in place of scanning: 12 random base32 characters and 2 that check them.
class ManualPairingCode {
public:
    static constexpr std::size_t random_size = 12;
    static constexpr std::size_t size = random_size + 2;

    static Result<ManualPairingCode> generate(const RandomSource& random = system_random);

    /// Ignores case, hyphens and ASCII white space, or fails with `InvalidManualCode`.
    static Result<ManualPairingCode> parse(std::string_view typed);

    /// The 14 upper-case characters.
    std::string_view canonical() const { return text_of(characters_.bytes()); }

    /// The characters in groups of four, joined by hyphens.
    std::string display() const;

    Result<OneTimeSecret> derive_pairing_secret() const;

private:
    explicit ManualPairingCode(Secret<size> characters) : characters_(std::move(characters)) {}

    Secret<size> characters_;
};

/// The two characters that follow a code's random ones.
ByteArray<2> manual_checksum(ByteSpan random_characters);

} // namespace velmor::core::crypto
