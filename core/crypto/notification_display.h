#pragma once

#include "crypto/primitives/x25519.h"
#include "crypto/random.h"

/// The envelope that seals the texts of a push to one device's display key.
namespace velmor::core::crypto {

inline constexpr std::uint16_t notification_display_version = 2;

/// What a push carries in the clear. All of it is authenticated; the times are not compared with
/// the present.
struct NotificationDisplayMetadata {
    std::uint16_t version = notification_display_version;
    std::string host_id;
    std::string event_id;
    std::string category;
    std::uint64_t created_at_unix_seconds = 0;
    std::uint64_t expires_at_unix_seconds = 0;
    std::string thread_id;
    std::string collapse_id;

    /// Fails with `InvalidDisplayMetadata` for another version, an expiry that is not after the
    /// creation, or a text that is out of its bounds or holds an ASCII control character.
    Result<Bytes> associated_data() const;
};

struct SealedNotificationDisplay {
    /// The nonce, the ciphertext and the tag.
    Bytes sealed_context;
    X25519PublicKey ephemeral_public_key;
};

/// Fails with `InvalidDisplayKey` unless the key is 32 bytes and not all zeros.
Result<X25519PublicKey> notification_display_public_key(ByteSpan private_key);

/// The host's side. The plaintext may have up to 1,024 bytes.
Result<SealedNotificationDisplay>
seal_notification_display(ByteSpan recipient_public_key,
                          const NotificationDisplayMetadata& metadata, ByteSpan plaintext,
                          const RandomSource& random = system_random);

/// The device's side. A wrong key and altered metadata both give `SessionAuthenticationFailed`.
Result<Bytes> open_notification_display(ByteSpan private_key,
                                        const NotificationDisplayMetadata& metadata,
                                        ByteSpan ephemeral_public_key, ByteSpan sealed_context);

} // namespace velmor::core::crypto
