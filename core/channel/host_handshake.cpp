#include "channel/host_handshake.h"

#include "channel/envelope.h"

namespace velmor::core::channel {
namespace {

using crypto::to_array;
using crypto::to_bytes;

Result<std::optional<crypto::DeviceId>> introduced_id(const std::optional<wire::Peer>& device,
                                                      ByteSpan identity) {
    if (!device)
        return std::nullopt;
    const auto id = crypto::DeviceId::from_bytes(device->device_id);
    VELMOR_TRY(id);
    const auto fingerprint = to_array<crypto::Digest>(device->key_fingerprint);
    if (!fingerprint)
        return fail(VelmorError::InvalidIdentityFingerprint);
    if (*fingerprint != crypto::sha256({identity}))
        return fail(VelmorError::PeerIdentityMismatch);
    return *id;
}

} // namespace

HostHandshake::HostHandshake(HandshakeMode mode, SharedSigner signer, Setup setup,
                             crypto::RandomSource random)
    : Handshake(Role::Host, mode, std::move(signer), std::move(random)),
      candidate_secrets_{std::move(setup.pairing_secret),
                         std::move(setup.alternate_pairing_secret)},
      offer_expires_at_unix_ms_(setup.offer_expires_at_unix_ms) {
    pairing_id_ = setup.pairing_id;
}

void HostHandshake::clear_ephemeral_secrets() {
    candidate_secrets_ = {};
    offer_expires_at_unix_ms_.reset();
    pending_reconnect_.reset();
}

Result<HandshakeProgress> HostHandshake::receive_message(const wire::frame::Body& body) {
    if (has_agreed() || pending_reconnect_)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (const auto* request = std::get_if<wire::PairingOffer>(&body))
        return answer_offer_request(*request);
    if (const auto* init = std::get_if<wire::HandshakeInit>(&body))
        return receive_init(*init);
    return fail(VelmorError::UnexpectedHandshakeMessage);
}

Result<HandshakeProgress> HostHandshake::answer_offer_request(const wire::PairingOffer& request) {
    const auto expiry = std::exchange(offer_expires_at_unix_ms_, std::nullopt);
    if (!expiry || !pairing_id_ || request != wire::PairingOffer{})
        return fail(VelmorError::UnexpectedHandshakeMessage);
    const auto identity = own_identity();
    VELMOR_TRY(identity);
    auto offer = handshake_frame(wire::PairingOffer{
        .host_identity_public_key = to_bytes(identity->bytes()),
        .pairing_id = to_bytes(*pairing_id_),
        .expires_at_unix_ms = *expiry,
    });
    VELMOR_TRY(offer);
    return HandshakeProgress{.outbound = std::move(*offer)};
}

Result<HandshakeProgress> HostHandshake::receive_init(const wire::HandshakeInit& init) {
    auto verified = verify_init(init);
    VELMOR_TRY(verified);
    auto secret = verify_pairing_proof(init.pairing_secret_proof, verified->message);
    VELMOR_TRY(secret);
    if (!is_reconnect())
        return respond_to_init(*verified, std::move(*secret));
    pending_reconnect_ = std::move(*verified);
    return HandshakeProgress{.await_authorization = true};
}

Result<HostHandshake::VerifiedInit>
HostHandshake::verify_init(const wire::HandshakeInit& init) const {
    const auto pairing_id = to_array<crypto::PairingId>(init.pairing_id);
    if (!pairing_id || (!is_reconnect() && pairing_id != pairing_id_))
        return fail(VelmorError::TranscriptMismatch);
    const auto device_id = introduced_id(init.device, init.identity_public_key);
    VELMOR_TRY(device_id);
    if (is_reconnect() && *device_id != crypto::DeviceId{*pairing_id})
        return fail(VelmorError::PeerIdentityMismatch);
    const auto identity = crypto::IdentityPublicKey::from_bytes(init.identity_public_key);
    VELMOR_TRY(identity);
    const auto ephemeral = to_array<crypto::X25519PublicKey>(init.ephemeral_public_key);
    if (!ephemeral)
        return fail(VelmorError::MalformedFrame);
    const auto host = own_identity();
    VELMOR_TRY(host);

    Bytes message =
        client_init_message(mode(), *pairing_id, *host, *identity, *ephemeral, *device_id);
    VELMOR_TRY(identity->verify(message, init.transcript_signature));
    return VerifiedInit{*pairing_id, *identity, *ephemeral, std::move(message)};
}

Result<std::optional<crypto::OneTimeSecret>>
HostHandshake::verify_pairing_proof(ByteSpan proof, ByteSpan init_message) {
    if (is_reconnect() && proof.empty())
        return std::nullopt;
    std::optional<crypto::OneTimeSecret> proven;
    for (auto& candidate : std::exchange(candidate_secrets_, {})) {
        if (!candidate)
            continue;
        const auto expected = pairing_secret_proof(*candidate, init_message);
        VELMOR_TRY(expected);
        if (crypto::equal_in_constant_time(expected->bytes(), proof))
            proven = std::move(candidate);
    }
    if (!proven)
        return fail(VelmorError::PairingProofFailed);
    return proven;
}

Result<HandshakeProgress> HostHandshake::authorize_reconnect(const ReconnectDecision& decision) {
    const auto init = std::exchange(pending_reconnect_, std::nullopt);
    if (!init)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (std::holds_alternative<ReconnectDecision::Revoked>(decision.verdict))
        return fail(VelmorError::DeviceRevoked);
    const auto* paired = std::get_if<ReconnectDecision::Paired>(&decision.verdict);
    if (!paired)
        return fail(VelmorError::ReconnectNotPaired);
    if (paired->device_id.bytes != init->pairing_id || paired->identity != init->identity)
        return fail(VelmorError::PeerIdentityMismatch);
    return respond_to_init(*init, std::nullopt);
}

Result<HandshakeProgress>
HostHandshake::respond_to_init(const VerifiedInit& init,
                               std::optional<crypto::OneTimeSecret> secret) {
    auto ephemeral = generate_ephemeral();
    VELMOR_TRY(ephemeral);
    const auto identity = own_identity();
    VELMOR_TRY(identity);
    const crypto::PairingTranscript transcript{
        .host_ephemeral = ephemeral->public_key(),
        .client_ephemeral = init.ephemeral,
        .pairing_id = init.pairing_id,
        .host_identity = *identity,
        .client_identity = init.identity,
    };
    pairing_id_ = init.pairing_id;
    auto progress = establish(std::move(*ephemeral), transcript, std::move(secret),
                              /*peer_accepts_device_info=*/false);
    VELMOR_TRY(progress);

    const crypto::Digest& hash = progress->session->transcript_hash;
    auto signature = sign(response_signature_message(hash));
    VELMOR_TRY(signature);
    auto response = handshake_frame(wire::HandshakeResponse{
        .pairing_id = to_bytes(init.pairing_id),
        .ephemeral_public_key = to_bytes(transcript.host_ephemeral),
        .transcript_hash = to_bytes(hash),
        .transcript_signature = std::move(*signature),
        .accepts_device_info = true,
    });
    VELMOR_TRY(response);
    progress->outbound = std::move(*response);
    return progress;
}

} // namespace velmor::core::channel
