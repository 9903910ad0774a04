#pragma once

#include "VelmorKit/Mac/Update/MacAppUpdater.h"
#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/Scheduler.h"
#include "VelmorPlatform/SoftwareUpdater.h"

#include <QProperty>

#include <memory>

namespace velmor {

/// Pins the feed to the one in the Info.plist, and allows only the checks that the user starts.
class MacUpdateDriverDelegate final : public SoftwareUpdaterDelegate {
public:
    explicit MacUpdateDriverDelegate(std::optional<std::string> pinnedFeedURLString)
        : pinnedFeedURLString_(std::move(pinnedFeedURLString)) {}

    std::optional<std::string> feedURLString() const override { return pinnedFeedURLString_; }
    SystemResult<> mayPerformUpdateCheck(UpdateCheckKind kind) const override;

private:
    std::optional<std::string> pinnedFeedURLString_;
};

/// The only code that touches the updater. It stays off unless a release has set a signing key.
class MacUpdateDriver final : public MacAppUpdater {
public:
    using UpdaterFactory =
        std::function<std::unique_ptr<SoftwareUpdater>(const SoftwareUpdaterDelegate&)>;

    /// What the Info.plist holds until a release sets its key. It is never trusted.
    static constexpr std::string_view placeholderKey =
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

    /// A driver of this system's updater.
    static MacUpdateDriver live(Scheduler& scheduler, const Bundle& hostBundle,
                                UpdateUserDriver userDriver);

    MacUpdateDriver(const Bundle& hostBundle, const UpdaterFactory& makeUpdater);

    // The updater keeps a reference to the delegate inside, so the driver stays where it was made.
    MacUpdateDriver(const MacUpdateDriver&) = delete;
    MacUpdateDriver& operator=(const MacUpdateDriver&) = delete;

    /// Makes one attempt in the life of the process. A failure is only logged.
    void start();

    bool hasStarted() const override { return hasStarted_.value(); }

    /// Does nothing unless the updater has started.
    void checkForUpdates() override;

private:
    static bool isTrustedReleaseKey(std::string_view key);

    QProperty<bool> hasStarted_{false};
    bool hasAttemptedStart_ = false;
    std::string publicEDKey_;
    MacUpdateDriverDelegate delegate_;
    std::unique_ptr<SoftwareUpdater> updater_;
};

} // namespace velmor
