#pragma once

// The ways to start a channel. A device's first frame is queued at once; a host waits for it.

#include "channel/session_channel.h"
#include "crypto/payload.h"

namespace velmor::core::channel {

/// This side's identity, as a plain key or as any signer, and where its ephemeral keys come from.
struct LocalParty {
    LocalParty(crypto::IdentityKey key)
        : signer(std::make_shared<crypto::IdentityKey>(std::move(key))) {}
    LocalParty(SharedSigner signer, crypto::RandomSource random = crypto::system_random)
        : signer(std::move(signer)), random(std::move(random)) {}

    SharedSigner signer;
    crypto::RandomSource random = crypto::system_random;
};

/// Pairs with the host of a scanned invitation.
Result<SessionChannel> new_pairing_client(LocalParty self, const crypto::IdentityPublicKey& host,
                                          crypto::SessionCredentials credentials,
                                          std::optional<crypto::DeviceId> device_id = {},
                                          std::string_view device_name = {});

/// Pairs by a typed code. The host's offer must expire after `now_unix_ms`.
Result<SessionChannel> new_pairing_client_for_manual_code(LocalParty self,
                                                          const crypto::ManualPairingCode& code,
                                                          const crypto::DeviceId& device_id,
                                                          std::uint64_t now_unix_ms);

Result<SessionChannel> new_reconnect_client(LocalParty self, const crypto::IdentityPublicKey& host,
                                            const crypto::DeviceId& device_id,
                                            std::string_view device_name = {});

/// Accepts a device that scanned the invitation.
SessionChannel new_pairing_host(LocalParty self, crypto::SessionCredentials credentials);

/// Accepts a device that scanned the invitation or typed its code.
Result<SessionChannel>
new_pairing_host_with_manual_code(LocalParty self, crypto::ManualSessionCredentials credentials,
                                  std::uint64_t expires_at_unix_ms);

SessionChannel new_reconnect_host(LocalParty self);

} // namespace velmor::core::channel
