#pragma once

#include "VelmorKit/Common/PairedHost.h"

#include <QProperty>

#include <optional>
#include <string>

namespace velmor {

/// Remembers two milestones of the first run across launches (a first pane attached, the
/// notification prompt answered) and decides from them whether the first-pane card still shows.
/// Each milestone is read once at construction and written the first time it happens; none is
/// ever cleared. Main thread only.
class FirstPaneModel {
public:
    /// The message shown once, when the first pane attaches.
    struct LiveMessage {
        std::string paneTitle;
        std::string hostName;
        bool operator==(const LiveMessage&) const = default;
    };

    /// A marker that can't be read counts as not set.
    explicit FirstPaneModel(PairedHostStoring& store);

    const QProperty<bool>& hasAttachedPane() const { return hasAttachedPane_; }
    const QProperty<std::optional<LiveMessage>>& liveMessage() const { return liveMessage_; }
    const QProperty<bool>& notificationPromptPending() const { return notificationPromptPending_; }
    const QProperty<bool>& notificationsAsked() const { return notificationsAsked_; }

    bool showsCard() const { return !hasAttachedPane_.value(); }
    /// Attached, and the prompt not yet answered.
    bool momentArmed() const { return hasAttachedPane_.value() && !notificationsAsked_.value(); }

    /// The first call holds the live message, arms the prompt unless it was answered before, and
    /// persists the milestone; later calls do nothing.
    void noteAttached(std::string paneTitle, std::string hostName);
    void dismissLiveMessage() { liveMessage_ = std::nullopt; }
    /// Whatever the answer; the system's own permission request is the caller's.
    void answerNotificationPrompt();

private:
    /// A failed write is logged; the milestone still holds for this launch.
    void persist(PairedHostMarker marker);

    PairedHostStoring& store_;
    QProperty<bool> hasAttachedPane_;
    QProperty<std::optional<LiveMessage>> liveMessage_;
    QProperty<bool> notificationPromptPending_{false};
    QProperty<bool> notificationsAsked_;
};

} // namespace velmor
