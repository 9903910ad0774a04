#include "channel/handshake.h"

#include "channel/envelope.h"
#include "wire/codec.h"

namespace velmor::core::channel {

using crypto::to_bytes;

Handshake::Handshake(Role role, HandshakeMode mode, SharedSigner signer,
                     crypto::RandomSource random)
    : role_(role), mode_(mode), signer_(std::move(signer)), random_(std::move(random)),
      local_confirmed_(is_reconnect()) {}

Result<HandshakeProgress> Handshake::receive(ByteSpan envelope) {
    const auto frame = wire::decode_message<wire::Frame>(envelope);
    if (!frame)
        return fail(VelmorError::MalformedFrame);
    if (!frame->body)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (const auto* confirmation = std::get_if<wire::PairingConfirmation>(&*frame->body))
        return receive_confirmation(*confirmation);
    return receive_message(*frame->body);
}

Result<HandshakeProgress> Handshake::confirm(bool confirmed) {
    if (is_reconnect() || !agreed_)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (!confirmed)
        return fail(VelmorError::PairingRejected);
    const bool first = !std::exchange(local_confirmed_, true);
    // The host confirms last, so that its confirmation tells the device that records may flow.
    return send_confirmation_if(first && (is_client() || peer_confirmed_));
}

Result<HandshakeProgress> Handshake::authorize_reconnect(const ReconnectDecision&) {
    return fail(VelmorError::UnexpectedHandshakeMessage);
}

std::optional<crypto::IdentityPublicKey> Handshake::peer_identity() const {
    if (!agreed_)
        return std::nullopt;
    return agreed_->peer_identity;
}

Result<crypto::IdentityPublicKey> Handshake::own_identity() const {
    const auto key = signer_->public_key();
    if (!key)
        return fail({.kind = VelmorError::SignerFailed, .signer = key.error()});
    return *key;
}

Result<Bytes> Handshake::sign(ByteSpan message) const {
    const auto signature = signer_->sign(message);
    if (!signature)
        return fail({.kind = VelmorError::SignerFailed, .signer = signature.error()});
    return to_bytes(signature->bytes());
}

Result<crypto::EphemeralKeyPair> Handshake::generate_ephemeral() const {
    return crypto::EphemeralKeyPair::generate(random_);
}

Result<HandshakeProgress> Handshake::establish(crypto::EphemeralKeyPair own,
                                               const crypto::PairingTranscript& transcript,
                                               std::optional<crypto::OneTimeSecret> secret,
                                               bool peer_accepts_device_info) {
    if (secret.has_value() == is_reconnect())
        return fail(VelmorError::UnexpectedHandshakeMessage);
    const auto& peer = is_client() ? transcript.host_ephemeral : transcript.client_ephemeral;
    auto session = secret ? std::move(own).establish(peer, transcript, secret->bytes())
                          : std::move(own).establish_authenticated(peer, transcript);
    VELMOR_TRY(session);
    agreed_ = Agreement{session->transcript_hash,
                        is_client() ? transcript.host_identity : transcript.client_identity,
                        peer_accepts_device_info};
    HandshakeProgress progress;
    if (!is_reconnect())
        progress.sas = session->sas;
    progress.session = std::move(*session);
    return progress;
}

Result<Bytes> Handshake::confirmation_frame() const {
    if (!agreed_ || !pairing_id_)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    auto signature = sign(confirmation_signature_message(role_, agreed_->transcript_hash, true));
    VELMOR_TRY(signature);
    return handshake_frame(wire::PairingConfirmation{
        .pairing_id = to_bytes(*pairing_id_),
        .transcript_hash = to_bytes(agreed_->transcript_hash),
        .confirmed = true,
        .transcript_signature = std::move(*signature),
    });
}

Result<HandshakeProgress>
Handshake::receive_confirmation(const wire::PairingConfirmation& confirmation) {
    if (!pairing_id_)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (!std::ranges::equal(confirmation.pairing_id, *pairing_id_))
        return fail(VelmorError::TranscriptMismatch);
    if (!agreed_)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    if (!std::ranges::equal(confirmation.transcript_hash, agreed_->transcript_hash))
        return fail(VelmorError::TranscriptMismatch);
    VELMOR_TRY(agreed_->peer_identity.verify(
        confirmation_signature_message(is_client() ? Role::Host : Role::Device,
                                       agreed_->transcript_hash, confirmation.confirmed),
        confirmation.transcript_signature));
    if (!confirmation.confirmed)
        return fail(VelmorError::PairingRejected);
    const bool first = !std::exchange(peer_confirmed_, true);
    return send_confirmation_if(first && !is_client() && local_confirmed_);
}

Result<HandshakeProgress> Handshake::send_confirmation_if(bool due) const {
    if (!due)
        return HandshakeProgress{};
    auto frame = confirmation_frame();
    VELMOR_TRY(frame);
    return HandshakeProgress{.outbound = std::move(*frame)};
}

} // namespace velmor::core::channel
