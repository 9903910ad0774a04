#include "ffi/pairing.h"

#include "crypto/device.h"
#include "crypto/pairing.h"
#include "crypto/payload.h"

namespace velmor::core::ffi {

using crypto::IdentityFingerprint;
using crypto::IdentityPublicKey;
using crypto::to_array;

FfiResult<Bytes> generate_device_id() {
    crypto::DeviceId id;
    if (!crypto::system_random(id.bytes))
        return std::unexpected(FfiError::Randomness);
    return crypto::to_bytes(id.bytes);
}

FfiResult<std::string> identity_fingerprint(const Bytes& public_key) {
    const auto key = IdentityPublicKey::from_bytes(public_key);
    if (!key)
        return std::unexpected(FfiError::InvalidInput);
    return IdentityFingerprint::from_identity(*key).to_string();
}

FfiResult<std::vector<std::string>> pairing_sas_words(const Bytes& host_identity,
                                                      const Bytes& client_identity,
                                                      const Bytes& host_ephemeral,
                                                      const Bytes& client_ephemeral,
                                                      const Bytes& pairing_id) {
    const auto host = IdentityPublicKey::from_bytes(host_identity);
    const auto client = IdentityPublicKey::from_bytes(client_identity);
    const auto host_key = to_array<crypto::X25519PublicKey>(host_ephemeral);
    const auto client_key = to_array<crypto::X25519PublicKey>(client_ephemeral);
    const auto id = to_array<crypto::PairingId>(pairing_id);
    if (!host || !client || !host_key || !client_key || !id)
        return std::unexpected(FfiError::InvalidInput);
    const crypto::Sas sas =
        crypto::PairingTranscript{*host_key, *client_key, *id, *host, *client}.sas();
    return std::vector<std::string>(sas.words.begin(), sas.words.end());
}

FfiResult<ParsedPairingPayload> parse_pairing_payload(std::string_view encoded,
                                                      std::uint64_t now_unix_seconds) {
    const auto payload = crypto::PairingPayload::decode_qr(encoded, now_unix_seconds);
    if (!payload)
        return std::unexpected(to_ffi_error(payload.error()));
    const IdentityPublicKey& host = payload->host_identity_public_key;
    return ParsedPairingPayload{
        .host_identity_public_key = crypto::to_bytes(host.bytes()),
        .host_fingerprint = IdentityFingerprint::from_identity(host).to_string(),
        .rendezvous_hint = payload->rendezvous_hint,
        .rendezvous_token = payload->rendezvous_token.encode(),
        .expires_at_unix_seconds = payload->expires_at_unix_seconds,
        .protocol_version = payload->protocol_version,
    };
}

FfiResult<std::string> parse_manual_pairing_code(std::string_view input) {
    const auto code = crypto::ManualPairingCode::parse(input);
    if (!code)
        return std::unexpected(FfiError::InvalidManualPairingCode);
    return std::string(code->canonical());
}

} // namespace velmor::core::ffi
