#pragma once

#include "channel/handshake.h"

namespace velmor::core::channel {

/// The side that opens a handshake, and checks that it is talking to the host it means.
class DeviceHandshake final : public Handshake {
public:
    /// What the device knows beforehand. With a typed code, the host's key and the pairing id come
    /// from the host's offer, which must not have expired at `manual_started_at_unix_ms`.
    struct Setup {
        std::optional<crypto::IdentityPublicKey> expected_peer_identity;
        std::optional<crypto::PairingId> pairing_id;
        std::optional<crypto::DeviceId> device_id;
        std::optional<crypto::OneTimeSecret> pairing_secret;
        std::optional<std::uint64_t> manual_started_at_unix_ms;
    };

    DeviceHandshake(HandshakeMode mode, SharedSigner signer, Setup setup,
                    crypto::RandomSource random);

    /// The `HandshakeInit`, or with a typed code the request for the host's offer. Call it once.
    Result<Bytes> first_frame();

    void clear_ephemeral_secrets() override;

private:
    Result<HandshakeProgress> receive_message(const wire::frame::Body& body) override;
    Result<HandshakeProgress> receive_offer(const wire::PairingOffer& offer);
    Result<HandshakeProgress> receive_response(const wire::HandshakeResponse& response);
    Result<Bytes> client_init();

    std::optional<crypto::IdentityPublicKey> expected_peer_identity_;
    std::optional<crypto::DeviceId> device_id_;
    std::optional<crypto::OneTimeSecret> pairing_secret_;
    std::optional<std::uint64_t> manual_started_at_unix_ms_;
    std::optional<crypto::EphemeralKeyPair> ephemeral_;
};

} // namespace velmor::core::channel
