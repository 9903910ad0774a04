#pragma once

// The exact bytes that the two sides of a handshake sign or prove.

#include "crypto/device.h"
#include "crypto/pairing.h"

namespace velmor::core::channel {

enum class HandshakeMode : std::uint8_t { Pairing = 1, Reconnect = 2 };
enum class Role : std::uint8_t { Host = 1, Device = 2 };

Bytes client_init_message(HandshakeMode mode, const crypto::PairingId& pairing_id,
                          const crypto::IdentityPublicKey& host,
                          const crypto::IdentityPublicKey& device,
                          const crypto::X25519PublicKey& device_ephemeral,
                          const std::optional<crypto::DeviceId>& device_id);

Result<crypto::Key> pairing_secret_proof(const crypto::OneTimeSecret& secret,
                                         ByteSpan init_message);

Bytes response_signature_message(const crypto::Digest& transcript_hash);

Bytes confirmation_signature_message(Role signer, const crypto::Digest& transcript_hash,
                                     bool confirmed);

} // namespace velmor::core::channel
