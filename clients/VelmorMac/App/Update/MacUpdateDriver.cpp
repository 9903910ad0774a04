#include "VelmorMac/App/Update/MacUpdateDriver.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Linux/Updater/FeedUpdater.h"
#include "VelmorPlatform/Text.h"

namespace velmor {

SystemResult<> MacUpdateDriverDelegate::mayPerformUpdateCheck(UpdateCheckKind kind) const {
    if (kind == UpdateCheckKind::userInitiated)
        return {};
    return std::unexpected(SystemError{VELMOR_REVERSE_DNS ".mac", 1,
                                       "only a user-initiated update check is ever allowed"});
}

MacUpdateDriver MacUpdateDriver::live(Scheduler& scheduler, const Bundle& hostBundle,
                                      UpdateUserDriver userDriver) {
    return MacUpdateDriver(hostBundle, [&](const SoftwareUpdaterDelegate& delegate) {
        return std::make_unique<FeedUpdater>(scheduler, hostBundle, userDriver, delegate);
    });
}

MacUpdateDriver::MacUpdateDriver(const Bundle& hostBundle, const UpdaterFactory& makeUpdater)
    : publicEDKey_(hostBundle.infoString(UpdateInfoKey::publicKey).value_or("")),
      delegate_(hostBundle.infoString(UpdateInfoKey::feedURL)), updater_(makeUpdater(delegate_)) {}

void MacUpdateDriver::start() {
    if (std::exchange(hasAttemptedStart_, true))
        return;
    if (!isTrustedReleaseKey(publicEDKey_))
        return AppLog::app.error("updater_start_skipped_invalid_key");

    updater_->clearFeedURLFromUserDefaults();
    if (const auto started = updater_->start(); !started) {
        return AppLog::app.error("updater_start_failed error_domain={} error_code={}",
                                 started.error().domain, started.error().code);
    }
    hasStarted_ = true;
}

void MacUpdateDriver::checkForUpdates() {
    if (hasStarted())
        updater_->checkForUpdates();
}

bool MacUpdateDriver::isTrustedReleaseKey(std::string_view key) {
    const auto bytes = Base64::decode(Text::trimmed(key));
    return bytes && bytes != Base64::decode(placeholderKey) &&
           bytes->size() == UpdateFeed::publicKeyLength;
}

} // namespace velmor
