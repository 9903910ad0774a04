#include "VelmorMac/App/MacAppDelegate.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Mac/Service/MacAppService.h"

namespace velmor {

MacAppDelegate::TerminateReply MacAppDelegate::applicationShouldTerminate() {
    stopDaemonBestEffort();
    return TerminateReply::terminateNow;
}

void MacAppDelegate::stopDaemonBestEffort() {
    if (std::exchange(isStopping_, true))
        return;
    if (!appService) {
        AppLog::app.error("daemon_stop_failed_no_app_service_wired");
    } else if (const auto stopped = appService->stopDaemonService(); !stopped) {
        AppLog::app.error("daemon_stop_failed error_domain={} error_code={}",
                          stopped.error().domain, stopped.error().code);
    }
    isStopping_ = false;
}

} // namespace velmor
