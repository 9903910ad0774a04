#pragma once

#include "crypto/identity.h"
#include "crypto/pairing_secrets.h"
#include "crypto/primitives/digest.h"
#include "crypto/primitives/x25519.h"

namespace velmor::core::crypto {

/// The short authentication string: four words that a person compares on both screens.
struct Sas {
    std::array<std::string, 4> words;

    std::string to_string() const;

    bool operator==(const Sas&) const = default;
};

/// An adjective for the high four bits and a noun for the low four, joined by a hyphen.
std::string sas_word(std::uint8_t byte);

/// Everything that the two sides of a handshake must have seen alike.
struct PairingTranscript {
    X25519PublicKey host_ephemeral;
    X25519PublicKey client_ephemeral;
    /// The device id, in a reconnect.
    PairingId pairing_id;
    IdentityPublicKey host_identity;
    IdentityPublicKey client_identity;

    Digest hash() const;
    Sas sas() const;
};

struct SessionKeys {
    Key host_to_device;
    Key device_to_host;
};

/// The outcome of a key agreement.
struct EstablishedSession {
    Sas sas;
    Digest transcript_hash;
    SessionKeys keys;

    SessionKeys into_session_keys() && { return std::move(keys); }
};

/// An X25519 key pair for one handshake. Agreeing on keys uses it up, whatever the outcome.
class EphemeralKeyPair {
public:
    static Result<EphemeralKeyPair> generate(const RandomSource& random = system_random);

    const X25519PublicKey& public_key() const { return public_; }

    /// Fails with `TranscriptMismatch` unless the transcript's two ephemeral keys are this one and
    /// `peer`, and with `LowOrderPeerKey` if `peer` would leave nothing to agree on.
    Result<EstablishedSession> establish_with_salt(const X25519PublicKey& peer,
                                                   const PairingTranscript& transcript,
                                                   ByteSpan salt) &&;

    /// For peers that know each other's identities and share no secret: the transcript's hash is
    /// the salt.
    Result<EstablishedSession> establish_authenticated(const X25519PublicKey& peer,
                                                       const PairingTranscript& transcript) &&;

    /// For a pairing, whose secret is the salt.
    Result<EstablishedSession> establish(const X25519PublicKey& peer,
                                         const PairingTranscript& transcript, ByteSpan salt) && {
        return std::move(*this).establish_with_salt(peer, transcript, salt);
    }

private:
    explicit EphemeralKeyPair(Key secret);

    Key secret_;
    X25519PublicKey public_;
};

} // namespace velmor::core::crypto
