#pragma once

#include "VelmorCoreFFI/Records.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmor {

/// The ten keys of a pushed display envelope.
namespace NotificationDisplayWire {
inline constexpr std::array<std::string_view, 10> envelopeFields = {
    "version",    "host_id",   "event_id",    "category",           "created_at",
    "expires_at", "thread_id", "collapse_id", "display_ciphertext", "display_ephemeral_key"};
}

/// What a push carries: public metadata, and a context sealed to this phone's display key. Reading
/// it refuses anything that is not exactly well formed, with one error that says nothing more.
struct NotificationDisplayEnvelope {
    enum class Purpose { alert, activity };

    /// Every refusal of an envelope.
    struct Malformed : std::runtime_error {
        Malformed() : std::runtime_error("malformed notification display envelope") {}
    };

    static constexpr std::uint64_t version = 2;
    static constexpr std::uint64_t longestWindowSeconds = 604'800;
    static constexpr double clockSkewSeconds = 300;

    /// `payload` is the envelope itself, not the whole push. Throws `Malformed`.
    NotificationDisplayEnvelope(const nlohmann::json& payload, double nowUnixSeconds,
                                Purpose purpose);

    NotificationDisplayMetadata metadata;
    Bytes ciphertext;
    Bytes ephemeralKey;

    struct Display;
    /// Opens an alert with the 32-byte display private key. The core's errors pass through.
    Display decrypt(ByteSpan privateKey) const;
};

enum class NotificationLockScreenAction { open };

/// An opened alert as the lock screen uses it.
struct NotificationLockScreenContent {
    std::string pane;
    std::string workspace;
    std::string summary;
    std::string engine;
    std::optional<std::string> sessionId;
    std::optional<std::string> workspaceId;
    std::optional<std::string> tabId;
    std::optional<std::string> paneId;
    NotificationLockScreenAction action = NotificationLockScreenAction::open;

    static NotificationLockScreenContent from(const NotificationDisplayContext& context);
    bool operator==(const NotificationLockScreenContent&) const = default;
};

struct NotificationDisplayEnvelope::Display {
    NotificationLockScreenContent content;
    NotificationDisplayMetadata metadata;
};
using NotificationLockScreenDisplay = NotificationDisplayEnvelope::Display;

struct LiveActivityDecryptedDisplay {
    LiveActivityDisplayContext context;
    NotificationDisplayMetadata metadata;
};

/// The ways into an envelope for the phone application.
namespace NotificationLockScreen {

NotificationLockScreenDisplay decryptPayload(const nlohmann::json& payload,
                                             ByteSpan displayPrivateKey, double nowUnixSeconds);

LiveActivityDecryptedDisplay decryptActivityPayload(const nlohmann::json& payload,
                                                    ByteSpan displayPrivateKey,
                                                    double nowUnixSeconds);

/// Opens a context that was already taken apart; only the core judges the metadata.
NotificationLockScreenContent decrypt(ByteSpan sealedContext, ByteSpan ephemeralPublicKey,
                                      const NotificationDisplayMetadata& metadata,
                                      ByteSpan displayPrivateKey);

} // namespace NotificationLockScreen

} // namespace velmor
