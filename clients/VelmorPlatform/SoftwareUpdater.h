#pragma once

#include "VelmorPlatform/SystemError.h"

#include <functional>
#include <optional>
#include <string>

namespace velmor {

/// The Info.plist keys that configure updates.
namespace UpdateInfoKey {

inline constexpr std::string_view feedURL = "VelmorUpdateFeedURL";
/// The base64 of the 32-byte Ed25519 key that signs the feed.
inline constexpr std::string_view publicKey = "VelmorUpdatePublicKey";

} // namespace UpdateInfoKey

enum class UpdateCheckKind { userInitiated, background, informationOnly };

/// The application's say in what its updater does.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;

    virtual std::optional<std::string> feedURLString() const = 0;

    /// An error refuses the check.
    virtual SystemResult<> mayPerformUpdateCheck(UpdateCheckKind kind) const = 0;
};

/// How a check ended, as plain text for the user. Its texts are short enough to be shown at once:
/// an updater cuts one that would be longer.
struct UpdateNotice {
    enum class Kind { upToDate, available, failed };

    /// In characters.
    static constexpr std::size_t maximumTitleLength = 80;
    static constexpr std::size_t maximumMessageLength = 400;

    Kind kind{};
    std::string title;
    std::string message;

    bool operator==(const UpdateNotice&) const = default;
};

/// Shows a notice, without waiting for the user.
using UpdateUserDriver = std::function<void(const UpdateNotice&)>;

/// The system's way of finding a newer version of the application.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    /// Forgets a feed URL that the updater has stored. One that stores none has nothing to do.
    virtual void clearFeedURLFromUserDefaults() {}

    /// Fails when the updater's configuration is unusable.
    virtual SystemResult<> start() = 0;

    /// Starts a check for the user, who is told how it ends.
    virtual void checkForUpdates() = 0;
};

} // namespace velmor
