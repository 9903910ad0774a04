#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/SystemError.h"

#include <mutex>
#include <optional>
#include <string>

namespace velmor {

/// This phone's notification display key pair: the X25519 pair whose public half every host gets
/// with push registration and whose private half opens what hosts push. It lives in
/// "notification-display-key.v1" in the notification group's folder, as the 32-byte private key
/// and then the 32-byte public key, for the owner alone. It is made once and never replaced; the
/// first pair to reach the file wins, also across processes. Safe on any thread.
class NotificationDisplayKeyStore {
public:
    static constexpr std::string_view fileName = "notification-display-key.v1";
    /// Temporary files begin with this; any that are left are swept before a new pair is written.
    static constexpr std::string_view temporaryPrefix = ".notification-display-key.v1.";
    static constexpr std::string_view failureDomain = "VelmorKit.NotificationDisplayKeyStore";

    enum class Failure {
        /// There is no notification group's folder.
        noContainer,
        /// The file is there but holds no valid pair. It is left as it is.
        invalidKey,
    };

    /// Names a security group, whose folder the process may or may not have.
    struct AppGroup {
        std::string_view identifier;
    };

    explicit NotificationDisplayKeyStore(AppGroup group);
    explicit NotificationDisplayKeyStore(std::optional<std::string> containerPath);

    const std::optional<std::string>& filePath() const { return filePath_; }

    /// The stored private key, or nothing when no pair is stored. Never writes.
    SystemResult<std::optional<Bytes>> loadPrivateKey();

    /// The stored pair, or one made by the core now and stored.
    SystemResult<NotificationDisplayKeypair> loadOrCreateKeypair();

private:
    SystemResult<std::optional<NotificationDisplayKeypair>> loadKeypair() const;
    SystemResult<NotificationDisplayKeypair> create();
    SystemResult<> sweepOrphans(const std::string& folder) const;

    std::mutex lock_;
    std::optional<std::string> filePath_;
};

} // namespace velmor
