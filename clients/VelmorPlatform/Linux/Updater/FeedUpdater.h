#pragma once

#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/Linux/Updater/FeedRequest.h"
#include "VelmorPlatform/Linux/Updater/UpdateFeed.h"
#include "VelmorPlatform/Scheduler.h"
#include "VelmorPlatform/SoftwareUpdater.h"

#include <memory>

namespace velmor {

/// Fetches the signed feed when asked, and tells the user what it says. It downloads nothing else
/// and installs nothing: that is left to the user or the package manager.
class FeedUpdater final : public SoftwareUpdater {
public:
    static constexpr Duration timeLimit = 30s;

    FeedUpdater(Scheduler& scheduler, const Bundle& bundle, UpdateUserDriver userDriver,
                const SoftwareUpdaterDelegate& delegate);
    ~FeedUpdater() override;

    /// Needs an https feed URL from the delegate and a public key in the bundle.
    SystemResult<> start() override;

    /// Does nothing before the start, or while a check is under way.
    void checkForUpdates() override;

private:
    void fetchFeed();
    void readFeed(FeedRequest::Result answer);
    void fail(std::string message);
    void finish(const UpdateNotice& notice);

    Scheduler& scheduler_;
    UpdateUserDriver userDriver_;
    const SoftwareUpdaterDelegate& delegate_;
    std::string installedVersion_;
    Bytes publicKey_;

    /// Empty until the start has succeeded.
    std::string feedURL_;
    /// Exists only during a check.
    std::unique_ptr<FeedRequest> request_;
    /// The check's time limit.
    Task ending_;
};

} // namespace velmor
