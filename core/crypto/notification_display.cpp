#include "crypto/notification_display.h"

#include "crypto/labels.h"
#include "crypto/primitives/aead.h"
#include "crypto/primitives/digest.h"

namespace velmor::core::crypto {
namespace {

constexpr std::size_t key_size = 32;
constexpr std::size_t nonce_size = std::tuple_size_v<Aead::Nonce>;
constexpr std::size_t max_plaintext_size = 1024;
constexpr std::size_t min_sealed_size = nonce_size + Aead::tag_size;
constexpr std::size_t max_sealed_size = min_sealed_size + max_plaintext_size;
constexpr std::size_t associated_data_capacity = 512;

struct Bounds {
    std::size_t min;
    std::size_t max;
};
constexpr Bounds id_bounds{8, 128};
constexpr Bounds category_bounds{1, 32};
constexpr Bounds grouping_bounds{8, 64};

Result<std::span<const std::uint8_t, key_size>> key_bytes(ByteSpan key) {
    if (key.size() != key_size || is_all_zero(key))
        return fail(VelmorError::InvalidDisplayKey);
    return key.first<key_size>();
}

void append(Bytes& out, ByteSpan bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Result<> append_bounded(Bytes& out, std::string_view text, Bounds bounds) {
    const auto is_control = [](std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; };
    if (text.size() < bounds.min || text.size() > bounds.max ||
        std::ranges::any_of(bytes_of(text), is_control))
        return fail(VelmorError::InvalidDisplayMetadata);
    append(out, to_big_endian(static_cast<std::uint16_t>(text.size())));
    append(out, bytes_of(text));
    return {};
}

Result<Key> derive_key(const Key& shared_secret, ByteSpan associated_data) {
    return derive_secret<key_size>(sha256({associated_data}), shared_secret.bytes(),
                                   bytes_of(labels::display_key));
}

/// What sealing and opening both arrive at, each from its own secret and the other's public key.
struct Envelope {
    Aead cipher;
    Bytes associated_data;
};

Result<Envelope> agree(const Key& secret, ByteSpan peer_public_key,
                       const NotificationDisplayMetadata& metadata) {
    VELMOR_TRY(key_bytes(peer_public_key));
    const auto shared = x25519_shared_secret(secret, *to_array<X25519PublicKey>(peer_public_key));
    if (!shared)
        return fail(VelmorError::InvalidDisplayKey);
    auto associated_data = metadata.associated_data();
    VELMOR_TRY(associated_data);
    const auto key = derive_key(*shared, *associated_data);
    VELMOR_TRY(key);
    return Envelope{Aead(*key), std::move(*associated_data)};
}

} // namespace

Result<Bytes> NotificationDisplayMetadata::associated_data() const {
    if (version != notification_display_version ||
        created_at_unix_seconds >= expires_at_unix_seconds)
        return fail(VelmorError::InvalidDisplayMetadata);
    Bytes data;
    data.reserve(associated_data_capacity);
    append(data, bytes_of(labels::display));
    append(data, to_big_endian(version));
    VELMOR_TRY(append_bounded(data, host_id, id_bounds));
    VELMOR_TRY(append_bounded(data, event_id, id_bounds));
    VELMOR_TRY(append_bounded(data, category, category_bounds));
    append(data, to_big_endian(created_at_unix_seconds));
    append(data, to_big_endian(expires_at_unix_seconds));
    VELMOR_TRY(append_bounded(data, thread_id, grouping_bounds));
    VELMOR_TRY(append_bounded(data, collapse_id, grouping_bounds));
    return data;
}

Result<X25519PublicKey> notification_display_public_key(ByteSpan private_key) {
    const auto secret = key_bytes(private_key);
    VELMOR_TRY(secret);
    return x25519_public_key(Key(*secret));
}

Result<SealedNotificationDisplay>
seal_notification_display(ByteSpan recipient_public_key,
                          const NotificationDisplayMetadata& metadata, ByteSpan plaintext,
                          const RandomSource& random) {
    const auto ephemeral = random_secret<key_size>(random);
    VELMOR_TRY(ephemeral);
    Aead::Nonce nonce;
    VELMOR_TRY(random(nonce));
    if (plaintext.size() > max_plaintext_size)
        return fail(VelmorError::DisplayContextTooLarge);

    auto envelope = agree(*ephemeral, recipient_public_key, metadata);
    VELMOR_TRY(envelope);
    Bytes sealed = to_bytes(nonce);
    VELMOR_TRY(envelope->cipher.seal(nonce, envelope->associated_data, plaintext, sealed));
    return SealedNotificationDisplay{std::move(sealed), x25519_public_key(*ephemeral)};
}

Result<Bytes> open_notification_display(ByteSpan private_key,
                                        const NotificationDisplayMetadata& metadata,
                                        ByteSpan ephemeral_public_key, ByteSpan sealed_context) {
    // This bounds the plaintext too, since the cipher keeps its length.
    if (sealed_context.size() < min_sealed_size || sealed_context.size() > max_sealed_size)
        return fail(VelmorError::MalformedDisplayContext);
    const auto secret = key_bytes(private_key);
    VELMOR_TRY(secret);
    auto envelope = agree(Key(*secret), ephemeral_public_key, metadata);
    VELMOR_TRY(envelope);
    return envelope->cipher.open(*to_array<Aead::Nonce>(sealed_context.first(nonce_size)),
                                 envelope->associated_data, sealed_context.subspan(nonce_size));
}

} // namespace velmor::core::crypto
