#include "VelmorKit/Onboarding/FirstPaneModel.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

bool isSet(PairedHostStoring& store, PairedHostMarker marker) {
    return store.hasMarker(marker).value_or(false);
}

} // namespace

FirstPaneModel::FirstPaneModel(PairedHostStoring& store)
    : store_(store), hasAttachedPane_(isSet(store, PairedHostMarker::firstPaneAttached)),
      notificationsAsked_(isSet(store, PairedHostMarker::notificationsAsked)) {}

void FirstPaneModel::noteAttached(std::string paneTitle, std::string hostName) {
    if (hasAttachedPane_.value())
        return;
    // Observers hear of the answer once it is kept, as one of them may free the model.
    const UpdateGroup group;
    hasAttachedPane_ = true;
    liveMessage_ = LiveMessage{std::move(paneTitle), std::move(hostName)};
    notificationPromptPending_ = !notificationsAsked_.value();
    persist(PairedHostMarker::firstPaneAttached);
}

void FirstPaneModel::answerNotificationPrompt() {
    const UpdateGroup group;
    notificationPromptPending_ = false;
    if (notificationsAsked_.value())
        return;
    notificationsAsked_ = true;
    persist(PairedHostMarker::notificationsAsked);
}

void FirstPaneModel::persist(PairedHostMarker marker) {
    if (const auto written = store_.setMarker(marker); !written)
        AppLog::app.error("first_pane_marker_write_failed marker={} error_domain={} error_code={}",
                          rawValue(marker), written.error().domain, written.error().code);
}

} // namespace velmor
