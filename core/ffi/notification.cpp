#include "ffi/notification.h"

#include "crypto/notification_display.h"
#include "ffi/display/contexts.h"

namespace velmor::core::ffi {
namespace {

constexpr std::string_view activity_category = "activity";

template <class Context>
FfiResult<Context> open_display(const crypto::SecretBytes& private_key,
                                const NotificationDisplayMetadata& metadata,
                                ByteSpan ephemeral_public_key, ByteSpan sealed_context,
                                std::optional<Context> (*read)(std::string_view)) {
    const auto plaintext = crypto::open_notification_display(
        private_key.bytes(),
        {.host_id = metadata.host_id,
         .event_id = metadata.event_id,
         .category = metadata.category,
         .created_at_unix_seconds = metadata.created_at_unix_seconds,
         .expires_at_unix_seconds = metadata.expires_at_unix_seconds,
         .thread_id = metadata.thread_id,
         .collapse_id = metadata.collapse_id},
        ephemeral_public_key, sealed_context);
    auto context = plaintext ? read(text_of(*plaintext)) : std::nullopt;
    if (!context)
        return std::unexpected(FfiError::NotificationDisplay);
    return std::move(*context);
}

} // namespace

FfiResult<NotificationDisplayKeypair> generate_notification_display_keypair() {
    const auto private_key = crypto::random_secret<32>(crypto::system_random);
    if (!private_key)
        return std::unexpected(FfiError::Randomness);
    const auto public_key = crypto::notification_display_public_key(private_key->bytes());
    if (!public_key)
        return std::unexpected(FfiError::Randomness);
    return NotificationDisplayKeypair{.private_key = crypto::to_bytes(private_key->bytes()),
                                      .public_key = crypto::to_bytes(*public_key)};
}

FfiResult<NotificationDisplayContext>
decrypt_notification_display(Bytes private_key, const NotificationDisplayMetadata& metadata,
                             const Bytes& ephemeral_public_key, const Bytes& sealed_context) {
    const crypto::SecretBytes key(std::move(private_key));
    return open_display(key, metadata, ephemeral_public_key, sealed_context, read_alert_display);
}

FfiResult<LiveActivityDisplayContext>
decrypt_live_activity_display(Bytes private_key, const NotificationDisplayMetadata& metadata,
                              const Bytes& ephemeral_public_key, const Bytes& sealed_context) {
    const crypto::SecretBytes key(std::move(private_key));
    if (metadata.category != activity_category)
        return std::unexpected(FfiError::NotificationDisplay);
    return open_display(key, metadata, ephemeral_public_key, sealed_context, read_activity_display);
}

} // namespace velmor::core::ffi
