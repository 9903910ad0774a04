#include "VelmorKit/Push/NotificationLockScreen.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmor {
namespace {

using Malformed = NotificationDisplayEnvelope::Malformed;

constexpr std::uint64_t largestExactInteger = 9'007'199'254'740'991;
constexpr std::size_t shortestIdentifier = 8;
constexpr std::size_t longestEventIdentifier = 128;
constexpr std::size_t longestThreadIdentifier = 64;
constexpr std::size_t shortestCiphertext = 28;
constexpr std::size_t longestCiphertext = 1'052;
constexpr std::size_t ephemeralKeyLength = 32;

bool isIdentifierByte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
}

const nlohmann::json& field(const nlohmann::json& payload, std::string_view key) {
    return payload.find(key).value();
}

/// A whole number from 0 to 2^53 - 1; a boolean, a text, a fraction or a negative fails.
std::uint64_t number(const nlohmann::json& value) {
    std::uint64_t result = 0;
    if (value.is_number_unsigned()) {
        result = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0)
            throw Malformed();
        result = std::uint64_t(signedValue);
    } else if (value.is_number_float()) {
        const double floating = value.get<double>();
        if (!std::isfinite(floating) || floating < 0 || std::floor(floating) != floating ||
            floating > double(largestExactInteger))
            throw Malformed();
        result = std::uint64_t(floating);
    } else {
        throw Malformed();
    }
    if (result > largestExactInteger)
        throw Malformed();
    return result;
}

std::string identifier(const nlohmann::json& value, std::size_t longest) {
    if (!value.is_string())
        throw Malformed();
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < shortestIdentifier || text.size() > longest ||
        !std::ranges::all_of(text, isIdentifierByte))
        throw Malformed();
    return text;
}

/// Unpadded base64url in its one canonical form, decoding to `shortest` to `longest` bytes.
Bytes base64url(const nlohmann::json& value, std::size_t shortest, std::size_t longest) {
    if (!value.is_string())
        throw Malformed();
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < (4 * shortest + 2) / 3 || text.size() > (4 * longest + 2) / 3 ||
        !std::ranges::all_of(text, isIdentifierByte))
        throw Malformed();
    std::string standard = text;
    std::ranges::replace(standard, '-', '+');
    std::ranges::replace(standard, '_', '/');
    const std::string unpadded = standard;
    while (standard.size() % 4 != 0)
        standard += '=';
    auto decoded = Base64::decode(standard);
    if (!decoded || decoded->size() < shortest || decoded->size() > longest)
        throw Malformed();
    std::string canonical = Base64::encode(*decoded);
    std::erase(canonical, '=');
    // Bits left over in the last character would let two texts stand for the same bytes.
    if (canonical != unpadded)
        throw Malformed();
    return std::move(*decoded);
}

bool admits(NotificationDisplayEnvelope::Purpose purpose, std::string_view category) {
    if (purpose == NotificationDisplayEnvelope::Purpose::activity)
        return category == "activity";
    return category == "waiting_for_you" || category == "done" || category == "tamlo_unavailable";
}

} // namespace

NotificationDisplayEnvelope::NotificationDisplayEnvelope(const nlohmann::json& payload,
                                                         double nowUnixSeconds, Purpose purpose) {
    if (!payload.is_object() || payload.size() != NotificationDisplayWire::envelopeFields.size() ||
        !std::ranges::all_of(NotificationDisplayWire::envelopeFields,
                             [&](std::string_view key) { return payload.contains(key); }))
        throw Malformed();

    if (number(field(payload, "version")) != version)
        throw Malformed();
    metadata.hostId = identifier(field(payload, "host_id"), longestEventIdentifier);
    metadata.eventId = identifier(field(payload, "event_id"), longestEventIdentifier);
    const auto& category = field(payload, "category");
    if (!category.is_string() || !admits(purpose, category.get_ref<const std::string&>()))
        throw Malformed();
    metadata.category = category.get<std::string>();
    metadata.threadId = identifier(field(payload, "thread_id"), longestThreadIdentifier);
    metadata.collapseId = identifier(field(payload, "collapse_id"), longestThreadIdentifier);

    const std::uint64_t created = number(field(payload, "created_at"));
    const std::uint64_t expires = number(field(payload, "expires_at"));
    if (created == 0 || expires <= created || expires - created > longestWindowSeconds ||
        double(created) > nowUnixSeconds + clockSkewSeconds || !(nowUnixSeconds < double(expires)))
        throw Malformed();
    metadata.createdAtUnixSeconds = created;
    metadata.expiresAtUnixSeconds = expires;

    ciphertext =
        base64url(field(payload, "display_ciphertext"), shortestCiphertext, longestCiphertext);
    ephemeralKey =
        base64url(field(payload, "display_ephemeral_key"), ephemeralKeyLength, ephemeralKeyLength);
}

NotificationLockScreenContent
NotificationLockScreenContent::from(const NotificationDisplayContext& context) {
    return {.pane = context.pane,
            .workspace = context.workspace,
            .summary = context.summary,
            .engine = context.engine,
            .sessionId = context.sessionId,
            .workspaceId = context.workspaceId,
            .tabId = context.tabId,
            .paneId = context.paneId};
}

NotificationLockScreenDisplay NotificationDisplayEnvelope::decrypt(ByteSpan privateKey) const {
    return {NotificationLockScreen::decrypt(ciphertext, ephemeralKey, metadata, privateKey),
            metadata};
}

namespace NotificationLockScreen {

NotificationLockScreenDisplay decryptPayload(const nlohmann::json& payload,
                                             ByteSpan displayPrivateKey, double nowUnixSeconds) {
    return NotificationDisplayEnvelope(payload, nowUnixSeconds,
                                       NotificationDisplayEnvelope::Purpose::alert)
        .decrypt(displayPrivateKey);
}

LiveActivityDecryptedDisplay decryptActivityPayload(const nlohmann::json& payload,
                                                    ByteSpan displayPrivateKey,
                                                    double nowUnixSeconds) {
    const NotificationDisplayEnvelope envelope(payload, nowUnixSeconds,
                                               NotificationDisplayEnvelope::Purpose::activity);
    return {decryptLiveActivityDisplay(displayPrivateKey, envelope.metadata, envelope.ephemeralKey,
                                       envelope.ciphertext),
            envelope.metadata};
}

NotificationLockScreenContent decrypt(ByteSpan sealedContext, ByteSpan ephemeralPublicKey,
                                      const NotificationDisplayMetadata& metadata,
                                      ByteSpan displayPrivateKey) {
    return NotificationLockScreenContent::from(
        decryptNotificationDisplay(displayPrivateKey, metadata, ephemeralPublicKey, sealedContext));
}

} // namespace NotificationLockScreen

} // namespace velmor
