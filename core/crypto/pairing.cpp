#include "crypto/pairing.h"

#include "crypto/labels.h"

#include <fmt/core.h>

namespace velmor::core::crypto {
namespace {

constexpr std::size_t key_size = 32;

Sas sas_of(const Digest& hash) {
    return {{sas_word(hash[0]), sas_word(hash[1]), sas_word(hash[2]), sas_word(hash[3])}};
}

} // namespace

std::string Sas::to_string() const {
    return fmt::format("{} {} {} {}", words[0], words[1], words[2], words[3]);
}

std::string sas_word(std::uint8_t byte) {
    return fmt::format("{}-{}", SAS_ADJECTIVES[byte >> 4], SAS_NOUNS[byte & 0x0F]);
}

Digest PairingTranscript::hash() const {
    return sha256({bytes_of(labels::transcript),                               //
                   bytes_of(labels::host_identity), host_identity.bytes(),     //
                   bytes_of(labels::client_identity), client_identity.bytes(), //
                   bytes_of(labels::host_ephemeral), host_ephemeral,           //
                   bytes_of(labels::client_ephemeral), client_ephemeral,       //
                   bytes_of(labels::pairing_id), pairing_id});
}

Sas PairingTranscript::sas() const {
    return sas_of(hash());
}

EphemeralKeyPair::EphemeralKeyPair(Key secret)
    : secret_(std::move(secret)), public_(x25519_public_key(secret_)) {}

Result<EphemeralKeyPair> EphemeralKeyPair::generate(const RandomSource& random) {
    auto secret = random_secret<key_size>(random);
    VELMOR_TRY(secret);
    return EphemeralKeyPair(std::move(*secret));
}

Result<EstablishedSession>
EphemeralKeyPair::establish_with_salt(const X25519PublicKey& peer,
                                      const PairingTranscript& transcript, ByteSpan salt) && {
    const Key secret = std::move(secret_);
    const bool as_host =
        public_ == transcript.host_ephemeral && peer == transcript.client_ephemeral;
    const bool as_client =
        public_ == transcript.client_ephemeral && peer == transcript.host_ephemeral;
    if (!as_host && !as_client)
        return fail(VelmorError::TranscriptMismatch);

    const auto shared = x25519_shared_secret(secret, peer);
    if (!shared)
        return fail(VelmorError::LowOrderPeerKey);
    const Digest hash = transcript.hash();
    const auto material = derive_secret<2 * key_size>(
        salt, shared->bytes(), concatenate({bytes_of(labels::session_keys), hash}));
    VELMOR_TRY(material);
    return EstablishedSession{
        .sas = sas_of(hash),
        .transcript_hash = hash,
        .keys = {.host_to_device = Key(material->bytes().first<key_size>()),
                 .device_to_host = Key(material->bytes().last<key_size>())},
    };
}

Result<EstablishedSession>
EphemeralKeyPair::establish_authenticated(const X25519PublicKey& peer,
                                          const PairingTranscript& transcript) && {
    return std::move(*this).establish_with_salt(peer, transcript, transcript.hash());
}

} // namespace velmor::core::crypto
