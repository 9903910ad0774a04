#pragma once

#include "channel/signed_messages.h"
#include "wire/messages.h"

#include <memory>

namespace velmor::core::channel {

using SharedSigner = std::shared_ptr<const crypto::IdentitySigner>;

/// What one step of a handshake asks its channel to do.
struct HandshakeProgress {
    std::optional<Bytes> outbound;
    std::optional<crypto::EstablishedSession> session;
    std::optional<crypto::Sas> sas;
    bool await_authorization = false;
};

/// What a host's application knows of a device that wants to reconnect.
struct ReconnectDecision {
    struct Paired {
        crypto::DeviceId device_id;
        crypto::IdentityPublicKey identity;
    };
    struct NotPaired {};
    struct Revoked {};

    std::variant<Paired, NotPaired, Revoked> verdict;
};

/// What both roles of a handshake share: the agreed transcript and the exchange of confirmations
/// over it. After any failure the handshake must not be used again.
class Handshake {
public:
    virtual ~Handshake() = default;

    /// Takes the encoded envelope of one handshake frame.
    Result<HandshakeProgress> receive(ByteSpan envelope);

    /// Takes the person's verdict on the words. A second yes does nothing.
    Result<HandshakeProgress> confirm(bool confirmed);

    virtual Result<HandshakeProgress> authorize_reconnect(const ReconnectDecision& decision);
    virtual void clear_ephemeral_secrets() = 0;

    bool is_client() const { return role_ == Role::Device; }
    bool is_mutually_confirmed() const { return local_confirmed_ && peer_confirmed_; }
    bool peer_accepts_device_info() const { return agreed_ && agreed_->peer_accepts_device_info; }

    /// Present once the peer has proved it.
    std::optional<crypto::IdentityPublicKey> peer_identity() const;

protected:
    Handshake(Role role, HandshakeMode mode, SharedSigner signer, crypto::RandomSource random);

    /// Takes any message but a confirmation.
    virtual Result<HandshakeProgress> receive_message(const wire::frame::Body& body) = 0;

    HandshakeMode mode() const { return mode_; }
    bool is_reconnect() const { return mode_ == HandshakeMode::Reconnect; }
    bool has_agreed() const { return agreed_.has_value(); }

    Result<crypto::IdentityPublicKey> own_identity() const;
    Result<Bytes> sign(ByteSpan message) const;
    Result<crypto::EphemeralKeyPair> generate_ephemeral() const;

    /// Agrees on keys with an authenticated peer. A pairing must bring its secret, and a reconnect
    /// none.
    Result<HandshakeProgress> establish(crypto::EphemeralKeyPair own,
                                        const crypto::PairingTranscript& transcript,
                                        std::optional<crypto::OneTimeSecret> secret,
                                        bool peer_accepts_device_info);

    Result<Bytes> confirmation_frame() const;

    /// The offer's id in a pairing and the device's in a reconnect, once it is known.
    std::optional<crypto::PairingId> pairing_id_;

private:
    struct Agreement {
        crypto::Digest transcript_hash;
        crypto::IdentityPublicKey peer_identity;
        bool peer_accepts_device_info;
    };

    Result<HandshakeProgress> receive_confirmation(const wire::PairingConfirmation& confirmation);
    Result<HandshakeProgress> send_confirmation_if(bool due) const;

    Role role_;
    HandshakeMode mode_;
    SharedSigner signer_;
    crypto::RandomSource random_;
    std::optional<Agreement> agreed_;
    bool local_confirmed_;
    bool peer_confirmed_ = false;
};

} // namespace velmor::core::channel
