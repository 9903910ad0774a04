#include "channel/start.h"

#include "channel/device_handshake.h"
#include "channel/host_handshake.h"

namespace velmor::core::channel {
namespace {

Result<SessionChannel> new_with_init(HandshakeMode mode, LocalParty self,
                                     DeviceHandshake::Setup setup, std::string_view device_name) {
    auto handshake = std::make_unique<DeviceHandshake>(mode, std::move(self.signer),
                                                       std::move(setup), std::move(self.random));
    auto first_frame = handshake->first_frame();
    VELMOR_TRY(first_frame);
    return SessionChannel(std::move(handshake), std::move(*first_frame), device_name);
}

SessionChannel new_host(HandshakeMode mode, LocalParty self, HostHandshake::Setup setup) {
    return SessionChannel(std::make_unique<HostHandshake>(
        mode, std::move(self.signer), std::move(setup), std::move(self.random)));
}

} // namespace

Result<SessionChannel> new_pairing_client(LocalParty self, const crypto::IdentityPublicKey& host,
                                          crypto::SessionCredentials credentials,
                                          std::optional<crypto::DeviceId> device_id,
                                          std::string_view device_name) {
    return new_with_init(HandshakeMode::Pairing, std::move(self),
                         {.expected_peer_identity = host,
                          .pairing_id = credentials.pairing_id,
                          .device_id = device_id,
                          .pairing_secret = std::move(credentials.one_time_secret)},
                         device_name);
}

Result<SessionChannel> new_pairing_client_for_manual_code(LocalParty self,
                                                          const crypto::ManualPairingCode& code,
                                                          const crypto::DeviceId& device_id,
                                                          std::uint64_t now_unix_ms) {
    auto secret = code.derive_pairing_secret();
    VELMOR_TRY(secret);
    return new_with_init(HandshakeMode::Pairing, std::move(self),
                         {.device_id = device_id,
                          .pairing_secret = std::move(*secret),
                          .manual_started_at_unix_ms = now_unix_ms},
                         {});
}

Result<SessionChannel> new_reconnect_client(LocalParty self, const crypto::IdentityPublicKey& host,
                                            const crypto::DeviceId& device_id,
                                            std::string_view device_name) {
    return new_with_init(
        HandshakeMode::Reconnect, std::move(self),
        {.expected_peer_identity = host, .pairing_id = device_id.bytes, .device_id = device_id},
        device_name);
}

SessionChannel new_pairing_host(LocalParty self, crypto::SessionCredentials credentials) {
    return new_host(HandshakeMode::Pairing, std::move(self),
                    {.pairing_id = credentials.pairing_id,
                     .pairing_secret = std::move(credentials.one_time_secret)});
}

Result<SessionChannel>
new_pairing_host_with_manual_code(LocalParty self, crypto::ManualSessionCredentials credentials,
                                  std::uint64_t expires_at_unix_ms) {
    auto typed_secret = credentials.manual_code.derive_pairing_secret();
    VELMOR_TRY(typed_secret);
    return new_host(HandshakeMode::Pairing, std::move(self),
                    {.pairing_id = credentials.pairing_id,
                     .pairing_secret = std::move(credentials.one_time_secret),
                     .alternate_pairing_secret = std::move(*typed_secret),
                     .offer_expires_at_unix_ms = expires_at_unix_ms});
}

SessionChannel new_reconnect_host(LocalParty self) {
    return new_host(HandshakeMode::Reconnect, std::move(self), {});
}

} // namespace velmor::core::channel
