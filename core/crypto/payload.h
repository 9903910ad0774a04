#pragma once

#include "crypto/identity.h"
#include "crypto/pairing_secrets.h"

namespace velmor::core::crypto {

inline constexpr std::uint16_t pairing_protocol_version = 2;

/// The text of a QR code. It holds the one-time secret.
using EncodedPairingPayload = std::string;

struct SessionCredentials {
    PairingId pairing_id;
    OneTimeSecret one_time_secret;
};

/// What a host needs to accept a device that scanned as well as one that typed.
struct ManualSessionCredentials {
    OneTimeSecret one_time_secret;
    PairingId pairing_id;
    ManualPairingCode manual_code;
};

/// One invitation to pair with a host.
struct PairingPayload {
    std::uint16_t protocol_version;
    IdentityPublicKey host_identity_public_key;
    PairingId pairing_id;
    OneTimeSecret one_time_secret;
    /// Where the host suggests connecting, in 1 to 255 bytes.
    std::string rendezvous_hint;
    std::uint64_t expires_at_unix_seconds;
    RendezvousToken rendezvous_token;
    /// Only the host that made the invitation has it: it is not part of the QR text.
    std::optional<ManualPairingCode> manual_code;

    /// Draws the id, the secret, the token and the manual code.
    static Result<PairingPayload> generate(const IdentityPublicKey& host, std::string hint,
                                           std::uint64_t expires_at_unix_seconds,
                                           const RandomSource& random = system_random);

    /// Draws the manual code alone. Fails with `MalformedPairingPayload` for a hint out of bounds,
    /// then with `PairingProtocolMismatch`.
    static Result<PairingPayload> create(const IdentityPublicKey& host, const PairingId& pairing_id,
                                         OneTimeSecret secret, const RendezvousToken& token,
                                         std::string hint, std::uint64_t expires_at_unix_seconds,
                                         std::uint16_t protocol_version,
                                         const RandomSource& random = system_random);

    /// Fails with `MalformedPairingPayload`, `PairingProtocolMismatch` or, from the second of its
    /// expiry on, `PairingPayloadExpired`.
    static Result<PairingPayload> decode_qr(std::string_view text, std::uint64_t now_unix_seconds);

    /// Fails with `PairingPayloadEncodingFailed` if the hint has been put out of bounds.
    Result<EncodedPairingPayload> encode_qr() const;

    SessionCredentials into_session_credentials() &&;

    /// Fails with `InvalidManualCode` for a payload that was decoded.
    Result<ManualSessionCredentials> into_session_credentials_with_manual_code() &&;
};

/// The four bytes that follow the body in a QR text.
ByteArray<4> qr_checksum(ByteSpan body);

} // namespace velmor::core::crypto
