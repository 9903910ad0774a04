#pragma once

#include "crypto/identity.h"
#include "crypto/primitives/digest.h"

namespace velmor::core::crypto {

/// The id under which a device introduced itself when it paired.
struct DeviceId {
    ByteArray<16> bytes{};

    /// Both fail with `InvalidDeviceId`. The text is 32 hexadecimal digits of either case.
    static Result<DeviceId> from_bytes(ByteSpan bytes);
    static Result<DeviceId> parse(std::string_view text);

    std::string to_string() const { return to_hex(bytes); }

    bool operator==(const DeviceId&) const = default;
};

/// What both sides show of an identity: the SHA-256 of its compressed public key.
struct IdentityFingerprint {
    Digest bytes{};

    static IdentityFingerprint from_identity(const IdentityPublicKey& key) {
        return {sha256({key.bytes()})};
    }

    std::string to_string() const { return to_hex(bytes); }

    bool operator==(const IdentityFingerprint&) const = default;
};

/// Makes a name fit to show: white space trimmed and collapsed, control and format characters
/// dropped, at most two combining marks in a row, and at most 64 characters. Gives nothing if
/// nothing is left.
std::optional<std::string> sanitize_device_name(std::string_view name);

} // namespace velmor::core::crypto
