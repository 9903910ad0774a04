#pragma once

// The ways to start a channel. A device's first frame is queued at once; a host waits for it.
//
// Each takes this side's identity as a plain key or as any signer; a key stands for a signer and
// an empty device name. `random` gives the ephemeral keys.

#include "channel/session_channel.h"
#include "crypto/payload.h"

namespace velmor::core::channel {

using crypto::RandomSource;
using crypto::system_random;

/// Pairs with the host of a scanned invitation. Only the `for_device` forms introduce the device.
Result<SessionChannel> new_pairing_client(crypto::IdentityKey key,
                                          const crypto::IdentityPublicKey& host,
                                          const crypto::PairingId& pairing_id,
                                          crypto::OneTimeSecret secret,
                                          const RandomSource& random = system_random);
Result<SessionChannel> new_pairing_client_for_device(crypto::IdentityKey key,
                                                     const crypto::IdentityPublicKey& host,
                                                     const crypto::PairingId& pairing_id,
                                                     crypto::OneTimeSecret secret,
                                                     const crypto::DeviceId& device_id,
                                                     const RandomSource& random = system_random);
Result<SessionChannel> new_pairing_client_with_signer(SharedSigner signer,
                                                      const crypto::IdentityPublicKey& host,
                                                      const crypto::PairingId& pairing_id,
                                                      crypto::OneTimeSecret secret,
                                                      std::string_view device_name,
                                                      const RandomSource& random = system_random);
Result<SessionChannel> new_pairing_client_for_device_with_signer(
    SharedSigner signer, const crypto::IdentityPublicKey& host, const crypto::PairingId& pairing_id,
    crypto::OneTimeSecret secret, const crypto::DeviceId& device_id, std::string_view device_name,
    const RandomSource& random = system_random);

/// Pairs by a typed code. The host's offer must expire after `now_unix_ms`. No name is sent.
Result<SessionChannel>
new_pairing_client_for_manual_code(crypto::IdentityKey key, const crypto::ManualPairingCode& code,
                                   const crypto::DeviceId& device_id, std::uint64_t now_unix_ms,
                                   const RandomSource& random = system_random);
Result<SessionChannel> new_pairing_client_for_manual_code_with_signer(
    SharedSigner signer, const crypto::ManualPairingCode& code, const crypto::DeviceId& device_id,
    std::uint64_t now_unix_ms, const RandomSource& random = system_random);

Result<SessionChannel> new_reconnect_client(crypto::IdentityKey key,
                                            const crypto::IdentityPublicKey& host,
                                            const crypto::DeviceId& device_id,
                                            const RandomSource& random = system_random);
Result<SessionChannel> new_reconnect_client_with_signer(SharedSigner signer,
                                                        const crypto::IdentityPublicKey& host,
                                                        const crypto::DeviceId& device_id,
                                                        std::string_view device_name,
                                                        const RandomSource& random = system_random);

/// Accepts a device that scanned the invitation.
SessionChannel new_pairing_host(crypto::IdentityKey key, crypto::SessionCredentials credentials,
                                const RandomSource& random = system_random);

/// Accepts a device that scanned the invitation or typed its code, and answers a request for the
/// offer with the pairing id and `expires_at_unix_ms`.
Result<SessionChannel> new_pairing_host_with_manual_code(
    crypto::IdentityKey key, crypto::ManualSessionCredentials credentials,
    std::uint64_t expires_at_unix_ms, const RandomSource& random = system_random);
Result<SessionChannel> new_pairing_host_with_signer_and_manual_code(
    SharedSigner signer, crypto::ManualSessionCredentials credentials,
    std::uint64_t expires_at_unix_ms, const RandomSource& random = system_random);

SessionChannel new_reconnect_host(crypto::IdentityKey key,
                                  const RandomSource& random = system_random);

} // namespace velmor::core::channel
