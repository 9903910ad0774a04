#include "VelmorKit/Terminal/TerminalViewModel.h"

#include "VelmorCoreFFI/ClientTerminalAttachment.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::ManualScheduler;
using Event = TerminalAttachmentEvent;

/// A view model whose functions run the real terminal guard, as the host link's do, with a
/// transport that writes whatever the guard lets through.
class ViewModelFixture : public ::testing::Test {
protected:
    ViewModelFixture() : model(scheduler, "pane-1", 3, functions(), 5s) {
        model.onOutput = [this](ByteSpan bytes, bool full, TerminalGeometry size) {
            outputs.push_back({Bytes(bytes.begin(), bytes.end()), full, size});
            if (duringOutput) {
                std::exchange(duringOutput, nullptr)();
            }
        };
        model.onEnded = [this] { ++ended; };
        model.onReconnectStateChange = [this] { ++reconnectChanges; };
    }

    TerminalViewModel::Functions functions() {
        TerminalViewModel::Functions f;
        f.beginAttachment = [this](std::uint32_t rows,
                                   std::uint32_t cols) -> std::optional<TerminalAttachmentRoute> {
            if (!linkWritable) {
                return std::nullopt;
            }
            const Subscribe subscribe = guard.beginSubscribe("pane-1", 3, rows, cols);
            subscribeSequence = nextSequence++;
            guard.recordSubscribeSequence(subscribe.attachmentId, subscribeSequence);
            route = TerminalAttachmentRoute{"pane-1", 3, subscribe.attachmentId};
            return route;
        };
        f.sendInput = [this](const TerminalAttachmentRoute& route, ByteSpan bytes) {
            return written(route, [&] {
                inputs.push_back(
                    guard.makeInput(route.paneId, route.epoch, route.attachmentId, bytes));
            });
        };
        f.sendResize = [this](const TerminalAttachmentRoute& route, std::uint32_t rows,
                              std::uint32_t cols) {
            return written(route, [&] {
                resizes.push_back(
                    guard.makeResize(route.paneId, route.epoch, route.attachmentId, rows, cols));
            });
        };
        f.sendScroll = [](const TerminalAttachmentRoute&, std::int32_t) { return std::nullopt; };
        f.endAttachment = [this](const TerminalAttachmentRoute& route) {
            endedRoutes.push_back(route);
            guard.endLocalFailure(route.paneId, route.epoch, route.attachmentId);
        };
        f.failAttachment = f.endAttachment;
        f.sendHistory =
            [this](const TerminalAttachmentRoute& route) -> std::optional<std::uint64_t> {
            guard.makeHistoryRequest(route.paneId, route.epoch, route.attachmentId);
            historySequence = nextSequence++;
            guard.recordHistorySequence(route.attachmentId, *historySequence);
            return historySequence;
        };
        f.cancelHistory = [this](const TerminalAttachmentRoute& route, std::uint64_t sequence) {
            guard.cancelHistoryRequest(route.attachmentId, sequence);
        };
        f.now = [this] { return scheduler.wallClock(); };
        return f;
    }

    /// Writes the frame the guard builds; a refusal ends the attachment as the link does.
    template <class Build>
    bool written(const TerminalAttachmentRoute& route, Build build) {
        if (!linkWritable) {
            return false;
        }
        try {
            build();
            return true;
        } catch (const std::exception&) {
            guard.endLocalFailure(route.paneId, route.epoch, route.attachmentId);
            return false;
        }
    }

    void feed(const Event& event) {
        model.receiveValidated(SessionClient::TerminalFrameResult::Event{event});
    }

    /// The host's output on the current route, through the guard.
    void output(std::uint64_t sequence, bool full, std::string text, std::uint32_t rows = 24,
                std::uint32_t cols = 80) {
        feed(guard.acceptOutput({route.paneId, route.epoch, route.attachmentId, sequence, rows,
                                 cols, full, Bytes(text.begin(), text.end())}));
    }

    /// Subscribes, has the host acknowledge, and delivers the first full screen.
    void goLive() {
        ASSERT_TRUE(model.subscribe(24, 80));
        feed(guard.acceptAttached(
            {subscribeSequence, route.paneId, route.epoch, route.attachmentId}));
        output(1, true, "$ ");
    }

    ManualScheduler scheduler;
    ClientTerminalAttachment guard;
    TerminalAttachmentRoute route;
    bool linkWritable = true;
    std::uint64_t nextSequence = 1;
    std::uint64_t subscribeSequence = 0;
    std::optional<std::uint64_t> historySequence;
    std::vector<Input> inputs;
    std::vector<Resize> resizes;
    std::vector<TerminalAttachmentRoute> endedRoutes;
    struct Delivered {
        Bytes bytes;
        bool full;
        TerminalGeometry size;
    };
    std::vector<Delivered> outputs;
    std::function<void()> duringOutput;
    int ended = 0;
    int reconnectChanges = 0;
    TerminalViewModel model;
};

TEST_F(ViewModelFixture, GoesLiveAtTheFirstFullScreen) {
    ASSERT_TRUE(model.subscribe(24, 80));
    EXPECT_FALSE(model.subscribe(24, 80)); // a route exists
    EXPECT_TRUE(model.isAwaitingFirstFull.value());
    feed(guard.acceptAttached({subscribeSequence, route.paneId, route.epoch, route.attachmentId}));
    EXPECT_TRUE(model.isAttached.value());
    EXPECT_FALSE(model.mediaRoute());
    EXPECT_FALSE(model.input().acceptsInput());

    output(1, true, "$ ");
    EXPECT_TRUE(model.didReceiveFirstFull.value());
    EXPECT_FALSE(model.isAwaitingFirstFull.value());
    EXPECT_TRUE(model.input().acceptsInput());
    EXPECT_EQ(model.lastConfirmedFrameAt.value(), scheduler.wallClock());
    ASSERT_EQ(outputs.size(), 1U);
    EXPECT_TRUE(outputs[0].full);
    EXPECT_EQ(reconnectChanges, 1);
    ASSERT_TRUE(model.mediaRoute());
    EXPECT_EQ(model.mediaRoute()->attachmentId, route.attachmentId);
    EXPECT_TRUE(model.mediaRoute()->sessionId.empty());

    output(2, false, "ls");
    EXPECT_EQ(outputs.size(), 2U);
    EXPECT_TRUE(resizes.empty());
}

TEST_F(ViewModelFixture, SubscribeRefusesWhenItMayNot) {
    model.setTransportWritable(false);
    EXPECT_FALSE(model.subscribe(24, 80));
    model.setTransportWritable(true);
    model.routeBecameUnavailable();
    EXPECT_FALSE(model.subscribe(24, 80));
    EXPECT_EQ(guard.activeAttachmentCount(), 0U);
    EXPECT_EQ(model.reconnectAttempt.value(), 0);
}

TEST_F(ViewModelFixture, AFailedSubscribeBeginsOneReconnectPeriod) {
    linkWritable = false;
    EXPECT_FALSE(model.subscribe(24, 80));
    EXPECT_EQ(model.reconnectAttempt.value(), 1);
    const auto since = model.reconnectingSince.value();
    ASSERT_TRUE(since);
    scheduler.advance(1s);
    EXPECT_FALSE(model.subscribe(24, 80));
    EXPECT_EQ(model.reconnectAttempt.value(), 1);
    EXPECT_EQ(model.reconnectingSince.value(), since);

    linkWritable = true;
    goLive();
    EXPECT_FALSE(model.isReconnecting.value());
    EXPECT_FALSE(model.reconnectingSince.value());
    EXPECT_TRUE(model.input().acceptsInput());
}

TEST_F(ViewModelFixture, TheFirstScreenTakesTheSurfacesSize) {
    model.currentSurfaceGeometry = [] { return TerminalGeometry{30, 100}; };
    goLive();
    ASSERT_EQ(resizes.size(), 1U);
    EXPECT_EQ(resizes[0].rows, 30U);
    EXPECT_EQ(resizes[0].cols, 100U);
    EXPECT_EQ(model.geometry.value(), (TerminalGeometry{30, 100}));
    ASSERT_EQ(outputs.size(), 1U);
    EXPECT_EQ(outputs[0].size, (TerminalGeometry{24, 80}));
}

TEST_F(ViewModelFixture, AnUnwrittenResizeDropsTheChannel) {
    // 0 rows: the guard refuses to build the resize, though the transport stays writable.
    model.currentSurfaceGeometry = [] { return TerminalGeometry{0, 100}; };
    goLive();
    EXPECT_TRUE(outputs.empty());
    EXPECT_TRUE(model.isReconnecting.value());
    EXPECT_FALSE(model.input().acceptsInput());
    EXPECT_EQ(ended, 1);
}

TEST_F(ViewModelFixture, ASizeReportedDuringAFullScreenFollowsIt) {
    goLive();
    duringOutput = [this] { model.surfaceResized(40, 120); };
    output(2, true, "redraw");
    ASSERT_EQ(resizes.size(), 1U);
    EXPECT_EQ(resizes[0].rows, 40U);
    EXPECT_EQ(model.geometry.value(), (TerminalGeometry{40, 120}));

    // A live surface resize is sent even when it is already the size.
    model.surfaceResized(40, 120);
    EXPECT_EQ(resizes.size(), 2U);
}

TEST_F(ViewModelFixture, InputOverTheBoundIsRefusedAndTheAttachmentStays) {
    EXPECT_FALSE(model.sendSurfaceInput(Bytes{'a'})); // not live yet
    goLive();
    EXPECT_FALSE(model.sendSurfaceInput({}));
    const Bytes largest(TerminalViewModel::maximumInputBytes, 'x');
    EXPECT_TRUE(model.sendSurfaceInput(largest));
    const Bytes over(TerminalViewModel::maximumInputBytes + 1, 'x');
    EXPECT_FALSE(model.sendSurfaceInput(over));
    EXPECT_EQ(inputs.size(), 1U);
    EXPECT_EQ(guard.activePhase(route.attachmentId), TerminalAttachmentPhase::live);
    EXPECT_TRUE(model.sendSurfaceInput(Bytes{'\r'}));
}

TEST_F(ViewModelFixture, AnEndedAttachmentReconnectsOnlyForItsRoute) {
    goLive();
    const TerminalAttachmentRoute live = route;
    feed(Event::Ended{{live.paneId, live.epoch, live.attachmentId + 1}});
    EXPECT_TRUE(model.isAttached.value());
    feed(Event::Ended{live});
    EXPECT_FALSE(model.isAttached.value());
    EXPECT_TRUE(model.isReconnecting.value());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(model.mediaRoute());
    EXPECT_FALSE(model.sendSurfaceInput(Bytes{'a'}));

    model.receiveValidated(SessionClient::TerminalFrameResult::ConnectionClosed{});
    EXPECT_EQ(model.reconnectAttempt.value(), 1); // the period continues
    EXPECT_EQ(ended, 2);
}

TEST_F(ViewModelFixture, AnExitFinishesForGood) {
    goLive();
    Pane other;
    other.paneId = "pane-1";
    other.epoch = 4;
    other.exit = PaneExit{};
    model.apply(other);
    EXPECT_FALSE(model.isExited.value());

    Pane pane = other;
    pane.epoch = 3;
    model.apply(pane);
    EXPECT_TRUE(model.isExited.value());
    ASSERT_EQ(endedRoutes.size(), 1U);
    EXPECT_EQ(endedRoutes[0], route);
    EXPECT_FALSE(model.isReconnecting.value());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(model.subscribe(24, 80));

    model.apply(pane); // again: nothing left to end, but both callbacks again
    EXPECT_EQ(endedRoutes.size(), 1U);
    EXPECT_EQ(ended, 2);
}

TEST_F(ViewModelFixture, CloseEndsWithoutReconnecting) {
    goLive();
    model.close();
    EXPECT_EQ(endedRoutes.size(), 1U);
    EXPECT_FALSE(model.isReconnecting.value());
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(model.input().hasAuthority());
    EXPECT_TRUE(model.subscribe(24, 80));
}

TEST_F(ViewModelFixture, TwoPanesShareOneGuardAndEachFrameIsJudgedOnce) {
    // A second pane on the same link: its functions reach the same guard.
    TerminalViewModel::Functions f = functions();
    TerminalAttachmentRoute secondRoute;
    std::uint64_t secondSubscribe = 0;
    f.beginAttachment = [&](std::uint32_t rows, std::uint32_t cols) {
        const Subscribe subscribe = guard.beginSubscribe("pane-2", 1, rows, cols);
        secondSubscribe = nextSequence++;
        guard.recordSubscribeSequence(subscribe.attachmentId, secondSubscribe);
        secondRoute = {"pane-2", 1, subscribe.attachmentId};
        return std::optional{secondRoute};
    };
    TerminalViewModel second(scheduler, "pane-2", 1, f, 5s);
    int secondOutputs = 0;
    second.onOutput = [&](ByteSpan, bool, TerminalGeometry) { ++secondOutputs; };
    goLive();
    ASSERT_TRUE(second.subscribe(24, 80));

    // The link judges each frame once and hands the one result to every pane's model.
    const auto both = [&](const Event& event) {
        const SessionClient::TerminalFrameResult result =
            SessionClient::TerminalFrameResult::Event{event};
        model.receiveValidated(result);
        second.receiveValidated(result);
    };
    both(guard.acceptAttached({secondSubscribe, "pane-2", 1, secondRoute.attachmentId}));
    EXPECT_TRUE(second.isAttached.value());
    both(guard.acceptOutput({"pane-2", 1, secondRoute.attachmentId, 1, 24, 80, true, Bytes{'#'}}));
    both(guard.acceptOutput({route.paneId, 3, route.attachmentId, 2, 24, 80, false, Bytes{'a'}}));
    both(guard.acceptOutput({"pane-2", 1, secondRoute.attachmentId, 2, 24, 80, false, Bytes{'b'}}));
    EXPECT_EQ(outputs.size(), 2U);
    EXPECT_EQ(secondOutputs, 2);
    EXPECT_TRUE(second.input().acceptsInput());
    EXPECT_EQ(guard.activeAttachmentCount(), 2U);
}

TEST_F(ViewModelFixture, TheFirstViewportAttachesTheHistory) {
    model.history().scrollHandler = [](std::int32_t) {};
    goLive();
    EXPECT_FALSE(historySequence); // the guard allows reads only once the viewport has come
    feed(
        guard.acceptViewport({subscribeSequence, route.paneId, 3, route.attachmentId, 0, 200, 24}));
    ASSERT_TRUE(historySequence);
    feed(guard.acceptHistory({*historySequence, route.paneId, 3, route.attachmentId, true,
                              Bytes{'o', 'l', 'd', '\n'}, 1, false, 0, true}));
    ASSERT_TRUE(model.history().snapshot());

    // Output marks the history dirty and reads again; losing the attachment drops it all.
    output(2, false, "x");
    EXPECT_TRUE(model.history().isReading());
    feed(Event::Ended{route});
    EXPECT_FALSE(model.history().snapshot());
    EXPECT_FALSE(model.history().route());
}

TEST_F(ViewModelFixture, LosingTheTransportKeepsTheRouteAndAsksForTheSizeAgain) {
    int asked = 0;
    model.currentSurfaceGeometry = [&] {
        return ++asked, std::optional<TerminalGeometry>{{24, 80}};
    };
    goLive();
    model.setTransportWritable(false);
    EXPECT_FALSE(model.input().acceptsInput());
    model.surfaceResized(50, 50); // forgotten
    model.setTransportWritable(true);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(resizes.size(), 1U);
    EXPECT_EQ(resizes[0].rows, 24U);
    EXPECT_TRUE(model.input().acceptsInput());
}

} // namespace
} // namespace velmor
