#pragma once

#include "channel/handshake.h"

namespace velmor::core::channel {

/// The side that answers a handshake.
class HostHandshake final : public Handshake {
public:
    /// The invitation of a pairing; a reconnect has none. The last two are for a typed code.
    struct Setup {
        std::optional<crypto::PairingId> pairing_id;
        std::optional<crypto::OneTimeSecret> pairing_secret;
        std::optional<crypto::OneTimeSecret> alternate_pairing_secret;
        std::optional<std::uint64_t> offer_expires_at_unix_ms;
    };

    HostHandshake(HandshakeMode mode, SharedSigner signer, Setup setup,
                  crypto::RandomSource random);

    Result<HandshakeProgress> authorize_reconnect(const ReconnectDecision& decision) override;
    void clear_ephemeral_secrets() override;

private:
    /// A `HandshakeInit` that is well formed and signed by the key it names.
    struct VerifiedInit {
        crypto::PairingId pairing_id;
        crypto::IdentityPublicKey identity;
        crypto::X25519PublicKey ephemeral;
        Bytes message;
    };

    Result<HandshakeProgress> receive_message(const wire::frame::Body& body) override;
    Result<HandshakeProgress> answer_offer_request(const wire::PairingOffer& request);
    Result<HandshakeProgress> receive_init(const wire::HandshakeInit& init);
    Result<VerifiedInit> verify_init(const wire::HandshakeInit& init) const;

    /// Gives the secret that the device holds, which is none in a reconnect, and drops both.
    Result<std::optional<crypto::OneTimeSecret>> verify_pairing_proof(ByteSpan proof,
                                                                      ByteSpan init_message);
    Result<HandshakeProgress> respond_to_init(const VerifiedInit& init,
                                              std::optional<crypto::OneTimeSecret> secret);

    std::array<std::optional<crypto::OneTimeSecret>, 2> candidate_secrets_;
    std::optional<std::uint64_t> offer_expires_at_unix_ms_;
    std::optional<VerifiedInit> pending_reconnect_;
};

} // namespace velmor::core::channel
