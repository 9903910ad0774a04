#include "VelmorKit/Onboarding/FirstPaneModel.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace velmor {
namespace {

using Marker = PairedHostMarker;

/// Markers in memory; a marker can be made to fail its read or its write.
class MarkerStore final : public PairedHostStoring {
public:
    SystemResult<std::vector<PairedHost>> load() override { return std::vector<PairedHost>{}; }
    SystemResult<> save(const std::vector<PairedHost>&) override { return {}; }

    SystemResult<bool> hasMarker(Marker marker) override {
        if (unreadable.contains(marker))
            return std::unexpected(SystemError{"posix", 13, "unreadable"});
        return set.contains(marker);
    }
    SystemResult<> setMarker(Marker marker) override {
        ++writes[marker];
        if (unwritable.contains(marker))
            return std::unexpected(SystemError{"posix", 28, "disk full"});
        set.insert(marker);
        return {};
    }

    std::set<Marker> set;
    std::set<Marker> unreadable;
    std::set<Marker> unwritable;
    std::map<Marker, int> writes;
};

TEST(FirstPaneModel, TheFirstAttachmentArmsTheMomentOnceAndPersistsIt) {
    MarkerStore store;
    FirstPaneModel model(store);
    EXPECT_TRUE(model.showsCard());
    EXPECT_FALSE(model.momentArmed());
    EXPECT_FALSE(model.notificationPromptPending().value());
    EXPECT_EQ(model.liveMessage().value(), std::nullopt);

    // A screen binds to the message; count how often its binding must run again.
    int messageChanges = -1;
    QProperty<int> messageSeen([&] { return (void)model.liveMessage().value(), ++messageChanges; });
    const auto watch = messageSeen.addNotifier([] {});
    model.noteAttached("claude", "studio");
    model.noteAttached("codex", "attic");
    EXPECT_FALSE(model.showsCard());
    EXPECT_TRUE(model.momentArmed());
    EXPECT_TRUE(model.notificationPromptPending().value());
    EXPECT_EQ(model.liveMessage().value(), (FirstPaneModel::LiveMessage{"claude", "studio"}));
    EXPECT_EQ(messageChanges, 1);
    EXPECT_EQ(store.writes[Marker::firstPaneAttached], 1);

    model.dismissLiveMessage();
    EXPECT_EQ(model.liveMessage().value(), std::nullopt);
    EXPECT_FALSE(model.showsCard());

    model.answerNotificationPrompt();
    model.answerNotificationPrompt();
    EXPECT_FALSE(model.notificationPromptPending().value());
    EXPECT_FALSE(model.momentArmed());
    EXPECT_EQ(store.writes[Marker::notificationsAsked], 1);
    EXPECT_EQ(store.set, (std::set{Marker::firstPaneAttached, Marker::notificationsAsked}));
    EXPECT_FALSE(store.writes.contains(Marker::nicknameOffered));
}

TEST(FirstPaneModel, LaterLaunchesStartFromTheStoredMarkers) {
    MarkerStore store;
    store.set = {Marker::notificationsAsked};
    {
        // Answered before any attachment: the prompt stays down when the pane comes.
        FirstPaneModel model(store);
        EXPECT_TRUE(model.notificationsAsked().value());
        model.noteAttached("claude", "studio");
        EXPECT_FALSE(model.notificationPromptPending().value());
        EXPECT_FALSE(model.momentArmed());
    }
    store.set = {Marker::firstPaneAttached};
    FirstPaneModel model(store);
    EXPECT_FALSE(model.showsCard());
    EXPECT_TRUE(model.momentArmed());
    // Nothing brings the prompt back in a launch after the attachment.
    model.noteAttached("claude", "studio");
    EXPECT_FALSE(model.notificationPromptPending().value());
    EXPECT_EQ(model.liveMessage().value(), std::nullopt);
}

TEST(FirstPaneModel, AnsweringBeforeAttachingWritesOnlyThatMarker) {
    MarkerStore store;
    FirstPaneModel model(store);
    model.answerNotificationPrompt();
    EXPECT_TRUE(model.notificationsAsked().value());
    EXPECT_FALSE(model.momentArmed());
    EXPECT_EQ(store.set, std::set{Marker::notificationsAsked});
}

TEST(FirstPaneModel, AnUnreadableMarkerCountsAsUnsetAndAFailedWriteIsLoggedNotRetried) {
    testing::LogCapture log;
    MarkerStore store;
    store.set = {Marker::firstPaneAttached};
    store.unreadable = {Marker::firstPaneAttached};
    store.unwritable = {Marker::firstPaneAttached};
    FirstPaneModel model(store);
    EXPECT_TRUE(model.showsCard());
    EXPECT_TRUE(log.messages.empty());

    model.noteAttached("claude", "studio");
    model.noteAttached("claude", "studio");
    EXPECT_FALSE(model.showsCard());
    EXPECT_EQ(store.writes[Marker::firstPaneAttached], 1);
    EXPECT_EQ(log.messages, std::vector<std::string>{"first_pane_marker_write_failed "
                                                     "marker=first-pane-attached "
                                                     "error_domain=posix "
                                                     "error_code=28"});
}

// The card goes once a pane is attached, and the application may free the model with it.
TEST(FirstPaneModel, MayBeFreedByAnObserverOfEachAnswer) {
    for (const bool prompted : {false, true}) {
        MarkerStore store;
        auto model = std::make_unique<FirstPaneModel>(store);
        if (prompted)
            model->noteAttached("claude", "studio");
        QProperty<std::tuple<bool, bool>> shown;
        shown.setBinding([&] {
            return model
                       ? std::tuple(model->showsCard(), model->notificationPromptPending().value())
                       : std::tuple(false, false);
        });
        const auto watcher = shown.addNotifier([&] { model.reset(); });
        prompted ? model->answerNotificationPrompt() : model->noteAttached("claude", "studio");
        EXPECT_FALSE(model);
        EXPECT_TRUE(
            store.set.contains(prompted ? Marker::notificationsAsked : Marker::firstPaneAttached))
            << "the answer is kept although the model is gone";
    }
}

} // namespace
} // namespace velmor
