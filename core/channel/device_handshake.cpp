#include "channel/device_handshake.h"

#include "channel/envelope.h"

namespace velmor::core::channel {

using crypto::to_array;
using crypto::to_bytes;

DeviceHandshake::DeviceHandshake(HandshakeMode mode, SharedSigner signer, Setup setup,
                                 crypto::RandomSource random)
    : Handshake(Role::Device, mode, std::move(signer), std::move(random)),
      expected_peer_identity_(setup.expected_peer_identity), device_id_(setup.device_id),
      pairing_secret_(std::move(setup.pairing_secret)),
      manual_started_at_unix_ms_(setup.manual_started_at_unix_ms) {
    pairing_id_ = setup.pairing_id;
}

Result<Bytes> DeviceHandshake::first_frame() {
    return manual_started_at_unix_ms_ ? handshake_frame(wire::PairingOffer{}) : client_init();
}

void DeviceHandshake::clear_ephemeral_secrets() {
    pairing_secret_.reset();
    manual_started_at_unix_ms_.reset();
    ephemeral_.reset();
}

Result<HandshakeProgress> DeviceHandshake::receive_message(const wire::frame::Body& body) {
    if (const auto* offer = std::get_if<wire::PairingOffer>(&body))
        return receive_offer(*offer);
    if (const auto* response = std::get_if<wire::HandshakeResponse>(&body))
        return receive_response(*response);
    if (is_one_of<wire::Error>(body) && !is_reconnect())
        return fail(VelmorError::PairingProofFailed);
    return fail(VelmorError::UnexpectedHandshakeMessage);
}

Result<HandshakeProgress> DeviceHandshake::receive_offer(const wire::PairingOffer& offer) {
    // The start time is there only while an offer is awaited.
    const auto started_at = std::exchange(manual_started_at_unix_ms_, std::nullopt);
    if (!started_at || !offer.one_time_secret.empty())
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (offer.expires_at_unix_ms <= *started_at)
        return fail(VelmorError::PairingPayloadExpired);
    const auto host = crypto::IdentityPublicKey::from_bytes(offer.host_identity_public_key);
    VELMOR_TRY(host);
    pairing_id_ = to_array<crypto::PairingId>(offer.pairing_id);
    if (!pairing_id_)
        return fail(VelmorError::MalformedPairingPayload);
    expected_peer_identity_ = *host;

    auto init = client_init();
    VELMOR_TRY(init);
    return HandshakeProgress{.outbound = std::move(*init)};
}

Result<Bytes> DeviceHandshake::client_init() {
    auto ephemeral = generate_ephemeral();
    VELMOR_TRY(ephemeral);
    if (!expected_peer_identity_)
        return fail(VelmorError::PeerIdentityMismatch);
    const auto identity = own_identity();
    VELMOR_TRY(identity);
    if (!pairing_id_)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    const Bytes message = client_init_message(mode(), *pairing_id_, *expected_peer_identity_,
                                              *identity, ephemeral->public_key(), device_id_);
    auto signature = sign(message);
    VELMOR_TRY(signature);

    wire::HandshakeInit init{
        .pairing_id = to_bytes(*pairing_id_),
        .ephemeral_public_key = to_bytes(ephemeral->public_key()),
        .identity_public_key = to_bytes(identity->bytes()),
        .transcript_signature = std::move(*signature),
    };
    if (pairing_secret_) {
        const auto proof = pairing_secret_proof(*pairing_secret_, message);
        VELMOR_TRY(proof);
        init.pairing_secret_proof = to_bytes(proof->bytes());
    }
    if (device_id_)
        init.device = wire::Peer{
            .device_id = to_bytes(device_id_->bytes),
            .key_fingerprint =
                to_bytes(crypto::IdentityFingerprint::from_identity(*identity).bytes),
        };
    ephemeral_ = std::move(*ephemeral);
    return handshake_frame(std::move(init));
}

Result<HandshakeProgress>
DeviceHandshake::receive_response(const wire::HandshakeResponse& response) {
    // The key pair is there only between the init and the first response.
    auto ephemeral = std::exchange(ephemeral_, std::nullopt);
    if (!ephemeral)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (!std::ranges::equal(response.pairing_id, *pairing_id_))
        return fail(VelmorError::TranscriptMismatch);
    const auto host_ephemeral = to_array<crypto::X25519PublicKey>(response.ephemeral_public_key);
    if (!host_ephemeral)
        return fail(VelmorError::MalformedFrame);
    const auto identity = own_identity();
    VELMOR_TRY(identity);

    const crypto::PairingTranscript transcript{
        .host_ephemeral = *host_ephemeral,
        .client_ephemeral = ephemeral->public_key(),
        .pairing_id = *pairing_id_,
        .host_identity = *expected_peer_identity_,
        .client_identity = *identity,
    };
    const crypto::Digest hash = transcript.hash();
    if (!std::ranges::equal(response.transcript_hash, hash))
        return fail(VelmorError::TranscriptMismatch);
    VELMOR_TRY(transcript.host_identity.verify(response_signature_message(hash),
                                               response.transcript_signature));

    auto progress =
        establish(std::move(*ephemeral), transcript, std::exchange(pairing_secret_, std::nullopt),
                  response.accepts_device_info);
    if (progress && is_reconnect()) {
        auto confirmation = confirmation_frame();
        VELMOR_TRY(confirmation);
        progress->outbound = std::move(*confirmation);
    }
    return progress;
}

} // namespace velmor::core::channel
