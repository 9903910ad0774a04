#include "channel/signed_messages.h"

#include "crypto/labels.h"

namespace velmor::core::channel {
namespace {

namespace labels = crypto::labels;

crypto::ByteArray<1> one_byte(auto value) {
    return {static_cast<std::uint8_t>(value)};
}

} // namespace

Bytes client_init_message(HandshakeMode mode, const crypto::PairingId& pairing_id,
                          const crypto::IdentityPublicKey& host,
                          const crypto::IdentityPublicKey& device,
                          const crypto::X25519PublicKey& device_ephemeral,
                          const std::optional<crypto::DeviceId>& device_id) {
    return crypto::concatenate({bytes_of(labels::client_init), one_byte(mode), pairing_id,
                                host.bytes(), device.bytes(), device_ephemeral,
                                one_byte(device_id.has_value()),
                                device_id ? ByteSpan(device_id->bytes) : ByteSpan()});
}

Result<crypto::Key> pairing_secret_proof(const crypto::OneTimeSecret& secret,
                                         ByteSpan init_message) {
    return crypto::derive_secret<32>(bytes_of(labels::pairing_proof), secret.bytes(), init_message);
}

Bytes response_signature_message(const crypto::Digest& transcript_hash) {
    return crypto::concatenate({bytes_of(labels::response), transcript_hash});
}

Bytes confirmation_signature_message(Role signer, const crypto::Digest& transcript_hash,
                                     bool confirmed) {
    return crypto::concatenate(
        {bytes_of(labels::confirmation), one_byte(signer), one_byte(confirmed), transcript_hash});
}

} // namespace velmor::core::channel
