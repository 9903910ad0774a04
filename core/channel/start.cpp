#include "channel/start.h"

#include "channel/device_handshake.h"
#include "channel/host_handshake.h"

namespace velmor::core::channel {
namespace {

SharedSigner shared(crypto::IdentityKey key) {
    return std::make_shared<const crypto::IdentityKey>(std::move(key));
}

Result<SessionChannel> new_with_init(HandshakeMode mode, SharedSigner signer,
                                     DeviceHandshake::Setup setup, std::string_view device_name,
                                     const RandomSource& random) {
    auto handshake =
        std::make_unique<DeviceHandshake>(mode, std::move(signer), std::move(setup), random);
    auto first_frame = handshake->first_frame();
    VELMOR_TRY(first_frame);
    return SessionChannel(std::move(handshake), std::move(*first_frame), device_name);
}

Result<SessionChannel> new_qr_client(SharedSigner signer, const crypto::IdentityPublicKey& host,
                                     const crypto::PairingId& pairing_id,
                                     crypto::OneTimeSecret secret,
                                     std::optional<crypto::DeviceId> device_id,
                                     std::string_view device_name, const RandomSource& random) {
    return new_with_init(HandshakeMode::Pairing, std::move(signer),
                         {.expected_peer_identity = host,
                          .pairing_id = pairing_id,
                          .device_id = device_id,
                          .pairing_secret = std::move(secret)},
                         device_name, random);
}

SessionChannel new_host(HandshakeMode mode, SharedSigner signer, HostHandshake::Setup setup,
                        const RandomSource& random) {
    return SessionChannel(
        std::make_unique<HostHandshake>(mode, std::move(signer), std::move(setup), random));
}

} // namespace

Result<SessionChannel> new_pairing_client(crypto::IdentityKey key,
                                          const crypto::IdentityPublicKey& host,
                                          const crypto::PairingId& pairing_id,
                                          crypto::OneTimeSecret secret,
                                          const RandomSource& random) {
    return new_qr_client(shared(std::move(key)), host, pairing_id, std::move(secret), {}, {},
                         random);
}

Result<SessionChannel>
new_pairing_client_for_device(crypto::IdentityKey key, const crypto::IdentityPublicKey& host,
                              const crypto::PairingId& pairing_id, crypto::OneTimeSecret secret,
                              const crypto::DeviceId& device_id, const RandomSource& random) {
    return new_qr_client(shared(std::move(key)), host, pairing_id, std::move(secret), device_id, {},
                         random);
}

Result<SessionChannel>
new_pairing_client_with_signer(SharedSigner signer, const crypto::IdentityPublicKey& host,
                               const crypto::PairingId& pairing_id, crypto::OneTimeSecret secret,
                               std::string_view device_name, const RandomSource& random) {
    return new_qr_client(std::move(signer), host, pairing_id, std::move(secret), {}, device_name,
                         random);
}

Result<SessionChannel> new_pairing_client_for_device_with_signer(
    SharedSigner signer, const crypto::IdentityPublicKey& host, const crypto::PairingId& pairing_id,
    crypto::OneTimeSecret secret, const crypto::DeviceId& device_id, std::string_view device_name,
    const RandomSource& random) {
    return new_qr_client(std::move(signer), host, pairing_id, std::move(secret), device_id,
                         device_name, random);
}

Result<SessionChannel> new_pairing_client_for_manual_code(crypto::IdentityKey key,
                                                          const crypto::ManualPairingCode& code,
                                                          const crypto::DeviceId& device_id,
                                                          std::uint64_t now_unix_ms,
                                                          const RandomSource& random) {
    return new_pairing_client_for_manual_code_with_signer(shared(std::move(key)), code, device_id,
                                                          now_unix_ms, random);
}

Result<SessionChannel> new_pairing_client_for_manual_code_with_signer(
    SharedSigner signer, const crypto::ManualPairingCode& code, const crypto::DeviceId& device_id,
    std::uint64_t now_unix_ms, const RandomSource& random) {
    auto secret = code.derive_pairing_secret();
    VELMOR_TRY(secret);
    return new_with_init(HandshakeMode::Pairing, std::move(signer),
                         {.device_id = device_id,
                          .pairing_secret = std::move(*secret),
                          .manual_started_at_unix_ms = now_unix_ms},
                         {}, random);
}

Result<SessionChannel> new_reconnect_client(crypto::IdentityKey key,
                                            const crypto::IdentityPublicKey& host,
                                            const crypto::DeviceId& device_id,
                                            const RandomSource& random) {
    return new_reconnect_client_with_signer(shared(std::move(key)), host, device_id, {}, random);
}

Result<SessionChannel> new_reconnect_client_with_signer(SharedSigner signer,
                                                        const crypto::IdentityPublicKey& host,
                                                        const crypto::DeviceId& device_id,
                                                        std::string_view device_name,
                                                        const RandomSource& random) {
    return new_with_init(
        HandshakeMode::Reconnect, std::move(signer),
        {.expected_peer_identity = host, .pairing_id = device_id.bytes, .device_id = device_id},
        device_name, random);
}

SessionChannel new_pairing_host(crypto::IdentityKey key, crypto::SessionCredentials credentials,
                                const RandomSource& random) {
    return new_host(HandshakeMode::Pairing, shared(std::move(key)),
                    {.pairing_id = credentials.pairing_id,
                     .pairing_secret = std::move(credentials.one_time_secret)},
                    random);
}

Result<SessionChannel>
new_pairing_host_with_manual_code(crypto::IdentityKey key,
                                  crypto::ManualSessionCredentials credentials,
                                  std::uint64_t expires_at_unix_ms, const RandomSource& random) {
    return new_pairing_host_with_signer_and_manual_code(
        shared(std::move(key)), std::move(credentials), expires_at_unix_ms, random);
}

Result<SessionChannel> new_pairing_host_with_signer_and_manual_code(
    SharedSigner signer, crypto::ManualSessionCredentials credentials,
    std::uint64_t expires_at_unix_ms, const RandomSource& random) {
    auto typed_secret = credentials.manual_code.derive_pairing_secret();
    VELMOR_TRY(typed_secret);
    return new_host(HandshakeMode::Pairing, std::move(signer),
                    {.pairing_id = credentials.pairing_id,
                     .pairing_secret = std::move(credentials.one_time_secret),
                     .alternate_pairing_secret = std::move(*typed_secret),
                     .offer_expires_at_unix_ms = expires_at_unix_ms},
                    random);
}

SessionChannel new_reconnect_host(crypto::IdentityKey key, const RandomSource& random) {
    return new_host(HandshakeMode::Reconnect, shared(std::move(key)), {}, random);
}

} // namespace velmor::core::channel
