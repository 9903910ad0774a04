#include "VelmorKit/Terminal/TerminalViewModel.h"

#include "VelmorCoreFFI/ClientTerminalAttachment.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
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
    ViewModelFixture()
        : owned(std::make_unique<TerminalViewModel>(scheduler, "pane-1", 3, functions(), 5s)),
          model(*owned) {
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
        f.beginAttachment = [this](std::uint32_t rows, std::uint32_t cols) -> TerminalAttachResult {
            if (!linkWritable) {
                return std::unexpected(TerminalAttachRefusal::unavailable);
            }
            if (guard.activeAttachmentCount() >= sessionLimit) {
                return std::unexpected(TerminalAttachRefusal::tooManyTerminals);
            }
            const Subscribe subscribe = guard.beginSubscribe("pane-1", 3, rows, cols);
            subscribeSequence = nextSequence++;
            guard.recordSubscribeSequence(subscribe.attachmentId, subscribeSequence);
            route = TerminalAttachmentRoute{"pane-1", 3, subscribe.attachmentId};
            return route;
        };
        // Replies to submissions are no terminal records; the guard never sees them.
        f.acceptFrame = [](const WireFrame&) -> std::optional<SessionClient::TerminalFrameResult> {
            return std::nullopt;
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
        f.sendScroll = [this](const TerminalAttachmentRoute& route,
                              std::int32_t lines) -> std::optional<std::uint64_t> {
            if (!written(route, [&] {
                    guard.makeScroll(route.paneId, route.epoch, route.attachmentId, lines);
                })) {
                return std::nullopt;
            }
            const std::uint64_t sequence = nextSequence++;
            guard.recordScrollSequence(route.attachmentId, sequence);
            scrolls.push_back({sequence, lines});
            return sequence;
        };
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
            const std::optional<std::uint64_t> written = historySequence;
            if (duringHistory) {
                std::exchange(duringHistory, nullptr)();
            }
            return written;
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

    /// The host's viewport through the guard; `inReplyTo` 0 is an unsolicited one.
    void viewport(std::uint64_t inReplyTo, std::uint64_t offset, std::uint64_t depth = 3'000'000) {
        feed(guard.acceptViewport(
            {inReplyTo, route.paneId, route.epoch, route.attachmentId, offset, depth, 24}));
    }

    /// Live, with the first viewport at `offset` answering the subscribe.
    void goLiveAt(std::uint64_t offset, std::uint64_t depth = 3'000'000) {
        goLive();
        viewport(subscribeSequence, offset, depth);
    }

    std::vector<std::int32_t> sentLines() const {
        std::vector<std::int32_t> lines;
        for (const Sent& sent : scrolls) {
            lines.push_back(sent.lines);
        }
        return lines;
    }

    ManualScheduler scheduler;
    ClientTerminalAttachment guard;
    TerminalAttachmentRoute route;
    bool linkWritable = true;
    /// The attachments that the session admits at once.
    std::uint32_t sessionLimit = 4;
    std::uint64_t nextSequence = 1;
    std::uint64_t subscribeSequence = 0;
    std::optional<std::uint64_t> historySequence;
    std::vector<Input> inputs;
    std::vector<Resize> resizes;
    struct Sent {
        std::uint64_t sequence;
        std::int32_t lines;
    };
    std::vector<Sent> scrolls;
    std::vector<TerminalAttachmentRoute> endedRoutes;
    struct Delivered {
        Bytes bytes;
        bool full;
        TerminalGeometry size;
    };
    std::vector<Delivered> outputs;
    std::function<void()> duringOutput;
    /// Runs inside the next history read, as the link's connection callbacks may.
    std::function<void()> duringHistory;
    int ended = 0;
    int reconnectChanges = 0;
    /// A test may destroy the model from one of its callbacks; `model` is then gone as well.
    std::unique_ptr<TerminalViewModel> owned;
    TerminalViewModel& model;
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

TEST_F(ViewModelFixture, AFailedSurfaceEndsItsAttachmentAndReconnects) {
    goLive();
    const TerminalAttachmentRoute live = route;
    model.surfaceFailed();
    ASSERT_EQ(endedRoutes.size(), 1U);
    EXPECT_EQ(endedRoutes[0], live);
    EXPECT_FALSE(model.isAttached.value());
    EXPECT_TRUE(model.isReconnecting.value());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(model.sendSurfaceInput(Bytes{'a'}));

    // Without a route there is nothing to end; the period goes on.
    model.surfaceFailed();
    EXPECT_EQ(endedRoutes.size(), 1U);
    EXPECT_TRUE(model.isReconnecting.value());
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

TEST_F(ViewModelFixture, TooManyTerminalsRefusesTheAttachmentWithoutAReconnectPeriod) {
    sessionLimit = 0;
    EXPECT_FALSE(model.subscribe(24, 80));
    EXPECT_TRUE(model.isRefusedForTooManyTerminals.value());
    EXPECT_FALSE(model.isReconnecting.value());
    EXPECT_EQ(reconnectChanges, 0);
    EXPECT_EQ(ended, 0);

    // Refused again during a reconnect period, that period goes on.
    sessionLimit = 4;
    goLive();
    EXPECT_FALSE(model.isRefusedForTooManyTerminals.value());
    feed(TerminalAttachmentEvent::Ended{route});
    ASSERT_TRUE(model.isReconnecting.value());
    sessionLimit = 0;
    EXPECT_FALSE(model.subscribe(24, 80));
    EXPECT_TRUE(model.isRefusedForTooManyTerminals.value());
    EXPECT_TRUE(model.isReconnecting.value());
    EXPECT_EQ(model.reconnectAttempt.value(), 1);
    sessionLimit = 4;
    goLive();
    EXPECT_FALSE(model.isRefusedForTooManyTerminals.value());
    EXPECT_FALSE(model.isReconnecting.value());
}

TEST_F(ViewModelFixture, LettingTheModelGoEndsItsAttachmentAndCallsNothing) {
    goLive();
    owned.reset();
    ASSERT_EQ(endedRoutes.size(), 1U);
    EXPECT_EQ(endedRoutes[0], route);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(reconnectChanges, 1);

    // Closed first, nothing is left to end.
    endedRoutes.clear();
    owned = std::make_unique<TerminalViewModel>(scheduler, "pane-1", 3, functions(), 5s);
    ASSERT_TRUE(owned->subscribe(24, 80));
    owned->close();
    owned.reset();
    EXPECT_EQ(endedRoutes.size(), 1U);
}

// Each function is called the first time its case comes up, so an empty one is refused at once,
// not at a failed subscribe or a scroll long after.
TEST_F(ViewModelFixture, AnEmptyFunctionIsRefusedWhereItIsGiven) {
    using F = TerminalViewModel::Functions;
    const std::function<void(F&)> empties[] = {
        [](F& f) { f.beginAttachment = nullptr; }, [](F& f) { f.acceptFrame = nullptr; },
        [](F& f) { f.sendInput = nullptr; },       [](F& f) { f.sendResize = nullptr; },
        [](F& f) { f.sendScroll = nullptr; },      [](F& f) { f.endAttachment = nullptr; },
        [](F& f) { f.failAttachment = nullptr; },  [](F& f) { f.sendHistory = nullptr; },
        [](F& f) { f.cancelHistory = nullptr; },   [](F& f) { f.now = nullptr; },
    };
    for (const auto& empty : empties) {
        F f = functions();
        empty(f);
        EXPECT_THROW(TerminalViewModel(scheduler, "pane-2", 1, std::move(f), 5s),
                     std::invalid_argument);
    }
    EXPECT_NO_THROW(TerminalViewModel(scheduler, "pane-2", 1, functions(), 5s));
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
        return TerminalAttachResult(secondRoute);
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

// The link's send may run the application's connection callbacks, which may close the pane, and
// the model reads the history from within its handling of what the host sent and of the user's
// scrolling and typing.
TEST_F(ViewModelFixture, MayBeFreedByTheSenderOfAHistoryRead) {
    using Model = TerminalViewModel;
    const auto feedTo = [](Model& current, const Event& event) {
        current.receiveValidated(SessionClient::TerminalFrameResult::Event{event});
    };
    const auto firstViewport = [&](Model& current) {
        feedTo(current, guard.acceptViewport(
                            {subscribeSequence, route.paneId, 3, route.attachmentId, 0, 200, 24}));
    };
    const auto answerRead = [&](Model& current) {
        feedTo(current, guard.acceptHistory({*historySequence, route.paneId, 3, route.attachmentId,
                                             true, Bytes{'o', 'l', 'd', '\n'}, 1, false, 0, true}));
    };
    const auto more = [&](Model& current) {
        feedTo(current, guard.acceptOutput({route.paneId, route.epoch, route.attachmentId, 2, 24,
                                            80, false, Bytes{'x'}}));
    };
    const auto browseThenMore = [&](Model& current) {
        firstViewport(current);
        answerRead(current);
        current.surfaceScrolled(3);
        ASSERT_TRUE(current.history().isBrowsing());
        more(current);
    };
    const auto freeAtTheNextRead = [this] { duringHistory = [this] { owned.reset(); }; };
    const std::pair<std::string_view, std::function<void(Model&)>> roads[] = {
        {"the first viewport",
         [&](Model& current) {
             freeAtTheNextRead();
             firstViewport(current);
         }},
        {"output after an answered read",
         [&](Model& current) {
             firstViewport(current);
             answerRead(current);
             freeAtTheNextRead();
             more(current);
         }},
        {"an answer to a read that output made stale",
         [&](Model& current) {
             firstViewport(current);
             more(current);
             freeAtTheNextRead();
             answerRead(current);
         }},
        {"a return to the newest from browsing",
         [&](Model& current) {
             browseThenMore(current);
             freeAtTheNextRead();
             current.scrollToNewest();
         }},
        {"a draft submitted while browsing",
         [&](Model& current) {
             browseThenMore(current);
             freeAtTheNextRead();
             current.submitDraft(
                 "ls", [](const FrameBody&) { return std::optional<std::uint64_t>(90); },
                 [](const TerminalSubmissionOutcome&) {});
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        guard = ClientTerminalAttachment();
        historySequence.reset();
        owned = std::make_unique<Model>(scheduler, "pane-1", 3, functions(), 5s);
        Model& current = *owned;
        current.history().scrollHandler = [](std::int32_t) {};
        ASSERT_TRUE(current.subscribe(24, 80));
        feedTo(current, guard.acceptAttached(
                            {subscribeSequence, route.paneId, route.epoch, route.attachmentId}));
        feedTo(current, guard.acceptOutput({route.paneId, route.epoch, route.attachmentId, 1, 24,
                                            80, true, Bytes{'$'}}));
        road(current);
        EXPECT_FALSE(owned);
        EXPECT_FALSE(scheduler.hasPendingWork());
    }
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

TEST_F(ViewModelFixture, ScrollsGoOutOneRunAtATime) {
    goLiveAt(500);
    model.surfaceScrolled(-10'000);
    EXPECT_EQ(sentLines(), (std::vector<std::int32_t>{-4096}));
    model.surfaceScrolled(100); // never merged with the opposite sign
    model.surfaceScrolled(-5);  // nor topped up across a run of the other sign
    for (int answered = 0; answered < 5; ++answered) {
        viewport(scrolls.back().sequence, 0);
    }
    EXPECT_EQ(sentLines(), (std::vector<std::int32_t>{-4096, -4096, -1808, 100, -5}));
    EXPECT_EQ(model.lastConfirmedViewportSequence.value(), scrolls.back().sequence);
}

TEST_F(ViewModelFixture, LinesWaitingMergeIntoTheUnsentRun) {
    goLiveAt(500);
    model.surfaceScrolled(1); // in flight: taken, never topped up
    model.surfaceScrolled(100);
    model.surfaceScrolled(5000); // 100 + 3996 fill the run, 1004 start the next
    for (int answered = 0; answered < 3; ++answered) {
        viewport(scrolls.back().sequence, 500);
    }
    EXPECT_EQ(sentLines(), (std::vector<std::int32_t>{1, 4096, 1004}));
}

TEST_F(ViewModelFixture, MoreLinesThanTheQueueHoldsDropTheChannel) {
    goLiveAt(500);
    model.surfaceScrolled(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(model.isReconnecting.value());
    EXPECT_FALSE(model.confirmedAtNewest.value());
}

TEST_F(ViewModelFixture, AnUnwrittenScrollDropsTheChannel) {
    goLiveAt(500);
    linkWritable = false; // the link refuses while the model still thinks it writable
    model.surfaceScrolled(10);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(scrolls.empty());
}

TEST_F(ViewModelFixture, ScrollingUpFromTheNewestBrowsesTheHistoryLocally) {
    std::vector<std::int32_t> browsed;
    model.history().scrollHandler = [&](std::int32_t lines) { browsed.push_back(lines); };
    goLiveAt(0, 200);
    ASSERT_TRUE(historySequence);
    feed(guard.acceptHistory({*historySequence, route.paneId, 3, route.attachmentId, true,
                              Bytes{'o', 'l', 'd', '\n'}, 1, false, 0, true}));
    model.surfaceScrolled(3);
    model.surfaceScrolled(2);
    EXPECT_TRUE(model.history().isBrowsing());
    EXPECT_TRUE(scrolls.empty());
    EXPECT_EQ(browsed.back(), 2);
    EXPECT_TRUE(model.showsScrollToNewest());

    std::vector<std::optional<bool>> answers;
    model.scrollInteractionEnded(
        [&](std::optional<bool> atNewest) { answers.push_back(atNewest); });
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{false}));

    // Scrolled back down past the snapshot's one line, the browsed view is at the newest output.
    model.scrollInteractionBegan();
    model.surfaceScrolled(-5);
    EXPECT_EQ(browsed.back(), -5);
    model.scrollInteractionEnded(
        [&](std::optional<bool> atNewest) { answers.push_back(atNewest); });
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{false, true}));
    EXPECT_TRUE(scrolls.empty());

    model.scrollToNewest(); // already at the host's newest: browsing ends, nothing is sent
    EXPECT_FALSE(model.history().isBrowsing());
    EXPECT_TRUE(scrolls.empty());
    EXPECT_FALSE(model.showsScrollToNewest());
}

TEST_F(ViewModelFixture, ReturningToNewestTakesOneStepPer4096LinesAtMost256) {
    struct Case {
        std::uint64_t offset;
        std::size_t steps;
    };
    // The last offset is 2^32 + 1, which 32 bits would take for 1.
    for (const Case c : {Case{1, 1}, Case{4096, 1}, Case{4097, 2}, Case{2'000'000, 256},
                         Case{4'294'967'297ULL, 256}}) {
        SCOPED_TRACE(c.offset);
        model.close();
        scrolls.clear();
        const std::uint64_t depth = c.offset + 1;
        goLiveAt(c.offset, depth);
        EXPECT_TRUE(model.showsScrollToNewest());
        model.scrollToNewest();
        EXPECT_TRUE(model.isReturningToNewest.value());
        // Each answer shows a little progress but never the newest output.
        std::uint64_t offset = c.offset;
        while (model.isReturningToNewest.value() && scrolls.size() <= 256 && offset > 1) {
            viewport(scrolls.back().sequence, --offset, depth);
        }
        EXPECT_EQ(scrolls.size(), c.steps);
        for (const Sent& sent : scrolls) {
            EXPECT_EQ(sent.lines, -4096);
        }
    }
}

TEST_F(ViewModelFixture, AReturnWithoutProgressEndsAtItsDeadline) {
    goLiveAt(10'000);
    model.scrollToNewest();
    viewport(scrolls.back().sequence, 10'000); // the output grew as fast as we scrolled
    EXPECT_EQ(scrolls.size(), 1U);
    EXPECT_TRUE(model.isReturningToNewest.value());
    scheduler.advance(5s);
    EXPECT_FALSE(model.isReturningToNewest.value());

    model.scrollToNewest();
    viewport(scrolls.back().sequence, 0); // the newest output ends it at once
    EXPECT_FALSE(model.isReturningToNewest.value());
    EXPECT_TRUE(model.confirmedAtNewest.value() == true);
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(ViewModelFixture, AGestureIsAnsweredOnceTheHostConfirmsTheNewest) {
    goLiveAt(9000);
    std::vector<std::optional<bool>> answers;
    const auto completion = [&](std::optional<bool> atNewest) { answers.push_back(atNewest); };

    model.scrollInteractionBegan();
    model.surfaceScrolled(-9000); // -4096, -4096, -808
    model.scrollInteractionEnded(completion);
    viewport(scrolls.back().sequence, 4904);
    viewport(scrolls.back().sequence, 808);
    EXPECT_TRUE(answers.empty()); // runs still queued
    viewport(scrolls.back().sequence, 0);
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true}));
    viewport(0, 0); // answered once only
    EXPECT_EQ(answers.size(), 1U);

    // Scrolling up, a viewport still at the newest output is no answer of true.
    model.scrollInteractionBegan();
    model.surfaceScrolled(40);
    model.scrollInteractionEnded(completion);
    viewport(scrolls.back().sequence, 0);
    EXPECT_EQ(answers.size(), 1U);
    viewport(0, 40);
    EXPECT_EQ(answers.back(), false);

    // A viewport of another attachment changes nothing.
    TerminalViewport other{0, route.paneId, route.epoch, route.attachmentId + 1, 0, 10, 24};
    feed(Event::Viewport{other});
    EXPECT_TRUE(model.confirmedAtNewest.value() == false);
}

TEST_F(ViewModelFixture, LosingTheTransportForgetsTheViewport) {
    goLiveAt(9000);
    model.scrollToNewest();
    bool answered = false;
    model.scrollInteractionEnded([&](std::optional<bool>) { answered = true; });
    model.setTransportWritable(false);
    EXPECT_FALSE(model.isReturningToNewest.value());
    EXPECT_FALSE(model.confirmedAtNewest.value());
    EXPECT_FALSE(model.showsScrollToNewest());
    model.setTransportWritable(true);
    viewport(0, 100);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(ViewModelFixture, ACallbackMayDestroyTheModelInTheMiddleOfAScrollStep) {
    // Each road runs a callback that destroys the model while a scroll step is under way; the
    // step must send nothing more and leave no timer behind.
    using Road = std::function<void(TerminalViewModel&, const std::function<void()>& destroy)>;
    const auto answer = [this](TerminalViewModel& model, std::uint64_t offset) {
        model.receiveValidated(SessionClient::TerminalFrameResult::Event{
            guard.acceptViewport({scrolls.back().sequence, route.paneId, route.epoch,
                                  route.attachmentId, offset, 3'000'000, 24})});
    };
    const std::vector<std::pair<std::string, Road>> roads{
        {"viewport changed with runs queued",
         [&](auto& model, const auto& destroy) {
             model.surfaceScrolled(-9000);
             model.onViewportChanged = destroy;
             answer(model, 4904);
         }},
        {"viewport changed while returning to newest",
         [&](auto& model, const auto& destroy) {
             model.scrollToNewest();
             model.onViewportChanged = destroy;
             answer(model, 4904);
         }},
        {"the next run is not written",
         [&](auto& model, const auto& destroy) {
             model.surfaceScrolled(-9000);
             model.onEnded = destroy;
             linkWritable = false;
             answer(model, 4904);
         }},
        {"more lines than the queue holds",
         [](auto& model, const auto& destroy) {
             model.onReconnectStateChange = destroy;
             model.surfaceScrolled(std::numeric_limits<std::int32_t>::min());
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        guard = ClientTerminalAttachment();
        linkWritable = true;
        scrolls.clear();
        owned = std::make_unique<TerminalViewModel>(scheduler, "pane-1", 3, functions(), 5s);
        TerminalViewModel& current = *owned;
        ASSERT_TRUE(current.subscribe(24, 80));
        current.receiveValidated(SessionClient::TerminalFrameResult::Event{guard.acceptAttached(
            {subscribeSequence, route.paneId, route.epoch, route.attachmentId})});
        current.receiveValidated(SessionClient::TerminalFrameResult::Event{guard.acceptOutput(
            {route.paneId, route.epoch, route.attachmentId, 1, 24, 80, true, Bytes{'$'}})});
        current.receiveValidated(SessionClient::TerminalFrameResult::Event{
            guard.acceptViewport({subscribeSequence, route.paneId, route.epoch, route.attachmentId,
                                  9000, 3'000'000, 24})});
        ASSERT_EQ(current.confirmedAtNewest.value(), false);

        std::optional<std::size_t> sentWhenGone;
        int callbacksAfterward = 0;
        current.onEnded = [&] { callbacksAfterward += sentWhenGone.has_value(); };
        current.onReconnectStateChange = current.onEnded;
        road(current, [&] {
            owned.reset();
            sentWhenGone = scrolls.size();
        });
        ASSERT_TRUE(sentWhenGone.has_value());
        EXPECT_EQ(scrolls.size(), *sentWhenGone);
        EXPECT_EQ(callbacksAfterward, 0);
        EXPECT_FALSE(scheduler.hasPendingWork());
    }
}

/// A draft submitted under the live route, with every outcome reported.
class SubmissionFixture : public ViewModelFixture {
protected:
    bool submit(std::string text) {
        return model.submitDraft(
            text,
            [this](const FrameBody& body) -> std::optional<std::uint64_t> {
                submitted.push_back(std::get<TerminalSubmit>(body));
                if (!linkWritable) {
                    return std::nullopt;
                }
                return submittedSequence = nextSequence++;
            },
            [this](const TerminalSubmissionOutcome& outcome) { outcomes.push_back(outcome); });
    }

    void reply(FrameBody body) { model.receive(WireFrame{nextSequence++, std::move(body)}); }

    std::vector<TerminalSubmit> submitted;
    std::uint64_t submittedSequence = 0;
    std::vector<TerminalSubmissionOutcome> outcomes;
};

TEST_F(SubmissionFixture, OneSubmissionAtATimeSettledByItsAck) {
    EXPECT_FALSE(submit("ls")); // not live
    goLive();
    EXPECT_FALSE(submit(""));
    ASSERT_TRUE(submit(" "));
    ASSERT_EQ(submitted.size(), 1U);
    EXPECT_EQ(submitted[0], (TerminalSubmit{"pane-1", 3, route.attachmentId, " "}));
    EXPECT_FALSE(submit("again"));
    EXPECT_EQ(submitted.size(), 1U);

    reply(Ack{.inReplyTo = submittedSequence + 1});
    EXPECT_TRUE(outcomes.empty());
    reply(Ack{.inReplyTo = submittedSequence});
    reply(Ack{.inReplyTo = submittedSequence});
    EXPECT_EQ(outcomes, (std::vector{TerminalSubmissionOutcome::written()}));
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(SubmissionFixture, RefusesADraftSubmittedWhileAnotherIsWritten) {
    goLive();
    std::optional<bool> during;
    ASSERT_TRUE(model.submitDraft(
        "ls",
        [&](const FrameBody&) {
            during = submit("pwd");
            return std::optional<std::uint64_t>(submittedSequence = nextSequence++);
        },
        [&](const TerminalSubmissionOutcome& outcome) { outcomes.push_back(outcome); }));
    EXPECT_EQ(during, false) << "a draft submitted meanwhile would lose its outcome";
    EXPECT_TRUE(submitted.empty());
    reply(Ack{.inReplyTo = submittedSequence});
    EXPECT_EQ(outcomes, (std::vector{TerminalSubmissionOutcome::written()}));
    EXPECT_TRUE(submit("pwd"));
}

TEST_F(SubmissionFixture, AnErrorRefusesUnlessItsCodeSaysNothing) {
    goLive();
    for (const auto& [code, expected] :
         {std::pair{ErrorCode::refused, TerminalSubmissionOutcome::refused("pane is busy")},
          std::pair{ErrorCode::unspecified, TerminalSubmissionOutcome::unknown()}}) {
        outcomes.clear();
        ASSERT_TRUE(submit("make"));
        reply(ErrorFrame{.inReplyTo = submittedSequence, .code = code, .message = "pane is busy"});
        EXPECT_EQ(outcomes, (std::vector{expected}));
    }
}

TEST_F(SubmissionFixture, AnUnwrittenFrameLeavesNoTrace) {
    goLive();
    linkWritable = false;
    EXPECT_FALSE(submit("ls"));
    linkWritable = true;
    scheduler.advance(20s);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(submit("ls")); // nothing was left pending
}

TEST_F(SubmissionFixture, WithoutAnAnswerTheOutcomeIsUnknownAndStays) {
    goLive();
    ASSERT_TRUE(submit("ls"));
    scheduler.advance(14s);
    EXPECT_TRUE(outcomes.empty());
    scheduler.advance(1s);
    reply(Ack{.inReplyTo = submittedSequence});
    EXPECT_EQ(outcomes, (std::vector{TerminalSubmissionOutcome::unknown()}));
}

TEST_F(SubmissionFixture, LosingTheAttachmentOrTheTransportSettlesAtOnce) {
    goLive();
    ASSERT_TRUE(submit("ls"));
    model.setTransportWritable(false);
    EXPECT_EQ(outcomes, (std::vector{TerminalSubmissionOutcome::unknown()}));
    EXPECT_FALSE(scheduler.hasPendingWork());
    model.setTransportWritable(true);

    ASSERT_TRUE(submit("pwd"));
    feed(Event::Ended{route});
    EXPECT_EQ(outcomes.size(), 2U);
    EXPECT_EQ(outcomes.back(), TerminalSubmissionOutcome::unknown());
    reply(Ack{.inReplyTo = submittedSequence});
    EXPECT_EQ(outcomes.size(), 2U);
}

TEST_F(SubmissionFixture, AFinishedPaneLeavesNoSubmissionBehind) {
    goLive();
    std::optional<bool> resubmitted;
    ASSERT_TRUE(model.submitDraft(
        "ls", [this](const FrameBody&) { return std::optional<std::uint64_t>(nextSequence++); },
        [&](const TerminalSubmissionOutcome&) { resubmitted = submit("again"); }));
    model.routeBecameUnavailable();
    EXPECT_EQ(resubmitted, false);
    EXPECT_TRUE(submitted.empty());
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(SubmissionFixture, ACompletionMayDestroyTheModelOnEveryRoadToItsOutcome) {
    // Each road settles the submission from inside a call into the model, which must go no
    // further once the completion has destroyed it.
    using Road = std::function<void(TerminalViewModel&)>;
    const auto answer = [this](TerminalViewModel& model, FrameBody body) {
        model.receive(WireFrame{nextSequence++, std::move(body)});
    };
    const std::vector<std::pair<std::string, Road>> roads{
        {"ack", [&](auto& model) { answer(model, Ack{.inReplyTo = submittedSequence}); }},
        {"error",
         [&](auto& model) {
             answer(model, ErrorFrame{.inReplyTo = submittedSequence, .code = ErrorCode::refused});
         }},
        {"deadline", [this](auto&) { scheduler.advance(TerminalViewModel::submissionDeadline); }},
        {"transport lost", [](auto& model) { model.setTransportWritable(false); }},
        {"attachment ended",
         [this](auto& model) {
             model.receiveValidated(SessionClient::TerminalFrameResult::Event{Event::Ended{route}});
         }},
        {"unwritten resize",
         [this](auto& model) {
             linkWritable = false;
             model.surfaceResized(30, 100);
         }},
        {"pane exited",
         [](auto& model) {
             model.apply(Pane{.paneId = "pane-1", .epoch = 3, .exit = PaneExit{}});
         }},
        {"route unavailable", [](auto& model) { model.routeBecameUnavailable(); }},
        {"closed", [](auto& model) { model.close(); }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        guard = ClientTerminalAttachment();
        linkWritable = true;
        owned = std::make_unique<TerminalViewModel>(scheduler, "pane-1", 3, functions(), 5s);
        TerminalViewModel& current = *owned;
        bool gone = false;
        int callbacksAfterward = 0;
        current.onEnded = [&] { callbacksAfterward += gone; };
        current.onReconnectStateChange = [&] { callbacksAfterward += gone; };
        ASSERT_TRUE(current.subscribe(24, 80));
        current.receiveValidated(SessionClient::TerminalFrameResult::Event{guard.acceptAttached(
            {subscribeSequence, route.paneId, route.epoch, route.attachmentId})});
        current.receiveValidated(SessionClient::TerminalFrameResult::Event{guard.acceptOutput(
            {route.paneId, route.epoch, route.attachmentId, 1, 24, 80, true, Bytes{'$'}})});
        ASSERT_TRUE(current.didReceiveFirstFull.value());

        std::optional<TerminalSubmissionOutcome> outcome;
        ASSERT_TRUE(current.submitDraft(
            "ls",
            [this](const FrameBody&) {
                return std::optional<std::uint64_t>(submittedSequence = nextSequence++);
            },
            [&](const TerminalSubmissionOutcome& settled) {
                outcome = settled;
                owned.reset();
                gone = true;
            }));
        road(current);
        EXPECT_TRUE(outcome.has_value());
        EXPECT_EQ(owned, nullptr);
        EXPECT_EQ(callbacksAfterward, 0);
        EXPECT_FALSE(scheduler.hasPendingWork());
    }
}

// The application closes a pane's terminal once the pane has exited or can't be reached, and may
// do so as soon as the model says so.
TEST_F(ViewModelFixture, MayBeFreedByAnObserverOfItsEnd) {
    struct Road {
        std::string_view name;
        std::function<QProperty<bool>&(TerminalViewModel&)> shows;
        std::function<void(TerminalViewModel&)> drive;
    };
    const Road roads[] = {{"pane exited", [](auto& model) -> auto& {return model.isExited;
}
, [](auto& model) { model.apply(Pane{.paneId = "pane-1", .epoch = 3, .exit = PaneExit{}}); }
} // namespace
, {"route unavailable", [](auto& model) -> auto& {return model.isUnavailable;
} // namespace velmor
, [](auto& model) { model.routeBecameUnavailable(); }
}
,
}
;
for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    guard = ClientTerminalAttachment();
    owned = std::make_unique<TerminalViewModel>(scheduler, "pane-1", 3, functions(), 5s);
    TerminalViewModel& current = *owned;
    int callbacksAfterward = 0;
    current.onEnded = [&] { callbacksAfterward += !owned; };
    current.onReconnectStateChange = current.onEnded;
    ASSERT_TRUE(current.subscribe(24, 80));
    const std::size_t endedBefore = endedRoutes.size();
    const auto closer = road.shows(current).addNotifier([&] { owned.reset(); });
    road.drive(current);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(callbacksAfterward, 0);
    // The host still hears that the attachment ended.
    EXPECT_EQ(endedRoutes.size(), endedBefore + 1);
}
}

} // namespace
} // namespace velmor
