#include "VelmorKit/Terminal/TerminalHistoryModel.h"

#include "VelmorCoreFFI/ClientTerminalAttachment.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing::ManualScheduler;

/// A live, initialised attachment in the real guard, with a history model whose reads go through
/// it under sequence numbers the fixture hands out, as a link would.
class HistoryFixture : public ::testing::Test {
protected:
    HistoryFixture()
        : model(
              scheduler,
              [this](const TerminalAttachmentRoute& route) -> std::optional<std::uint64_t> {
                  ++requests;
                  if (!linkWritable) {
                      return std::nullopt;
                  }
                  guard.makeHistoryRequest(route.paneId, route.epoch, route.attachmentId);
                  const std::uint64_t sequence = nextSequence++;
                  guard.recordHistorySequence(route.attachmentId, sequence);
                  return sequence;
              },
              [this](const TerminalAttachmentRoute& route, std::uint64_t sequence) {
                  cancelled.push_back(sequence);
                  guard.cancelHistoryRequest(route.attachmentId, sequence);
              }) {
        route = attachLive("pane-1");
        model.scrollHandler = [this](std::int32_t lines) { scrolled.push_back(lines); };
    }

    TerminalAttachmentRoute attachLive(const std::string& pane) {
        const Subscribe subscribe = guard.beginSubscribe(pane, 3, 24, 80);
        const std::uint64_t subscribed = nextSequence++;
        guard.recordSubscribeSequence(subscribe.attachmentId, subscribed);
        guard.acceptAttached({subscribed, pane, 3, subscribe.attachmentId});
        guard.acceptOutput({pane, 3, subscribe.attachmentId, 1, 24, 80, true, Bytes{'$'}});
        guard.acceptViewport({subscribed, pane, 3, subscribe.attachmentId, 0, 500, 24});
        return {pane, 3, subscribe.attachmentId};
    }

    /// The host's answer to the read `sequence`, through the guard, handed on as the link would.
    TerminalAttachmentEvent answer(std::uint64_t sequence, bool available, std::string text,
                                   std::uint32_t lines = 40) {
        const TerminalHistory chunk{sequence,    route.paneId,
                                    route.epoch, route.attachmentId,
                                    available,   Bytes(text.begin(), text.end()),
                                    lines,       false,
                                    0,           true};
        TerminalAttachmentEvent event = guard.acceptHistory(chunk);
        if (const auto* history = std::get_if<TerminalAttachmentEvent::History>(&event)) {
            model.receive(history->history);
        }
        return event;
    }

    std::uint64_t read() {
        model.setDirty();
        model.schedule();
        EXPECT_TRUE(model.isReading());
        return nextSequence - 1;
    }

    ManualScheduler scheduler;
    ClientTerminalAttachment guard;
    bool linkWritable = true;
    int requests = 0;
    std::uint64_t nextSequence = 10;
    std::vector<std::uint64_t> cancelled;
    std::vector<std::int32_t> scrolled;
    TerminalHistoryModel model;
    TerminalAttachmentRoute route;
};

TEST_F(HistoryFixture, AttachingReadsOnceAndKeepsTheAnswer) {
    model.attach(route);
    model.attach(route);
    EXPECT_EQ(requests, 1);
    const std::uint64_t sequence = nextSequence - 1;

    // A later output marks the history dirty, but one read is outstanding at a time.
    model.setDirty();
    model.schedule();
    EXPECT_EQ(requests, 1);

    EXPECT_TRUE(std::holds_alternative<TerminalAttachmentEvent::History>(
        answer(sequence, true, "line 1\nline 2\n")));
    ASSERT_TRUE(model.snapshot());
    EXPECT_EQ(model.snapshot()->bytes, Bytes(std::string_view("line 1\nline 2\n").begin(),
                                             std::string_view("line 1\nline 2\n").end()));

    // The answer predates that output, which is read at once: it may be the last for a while.
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(model.isReading());
    EXPECT_FALSE(model.isDirty());

    // A repeat of the same answer is stale in the guard and never reaches the model.
    EXPECT_TRUE(
        std::holds_alternative<TerminalAttachmentEvent::Ignored>(answer(sequence, true, "again")));
    EXPECT_EQ(requests, 2);
}

TEST_F(HistoryFixture, ReadsOnlyWhenEverythingAllows) {
    model.scrollHandler = nullptr;
    model.attach(route);
    EXPECT_EQ(requests, 0);
    model.scrollHandler = [](std::int32_t) {};
    model.setWritable(false);
    model.schedule();
    EXPECT_EQ(requests, 0);
    model.setWritable(true);
    model.schedule();
    EXPECT_EQ(requests, 1);

    // A read the link could not write leaves the history dirty and is not retried by itself.
    TerminalHistoryModel other(
        scheduler,
        [this](const TerminalAttachmentRoute&) -> std::optional<std::uint64_t> {
            ++requests;
            return std::nullopt;
        },
        [](const TerminalAttachmentRoute&, std::uint64_t) {});
    other.scrollHandler = [](std::int32_t) {};
    other.attach(route);
    EXPECT_EQ(requests, 2);
    scheduler.advance(10s);
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(other.isDirty());
}

TEST_F(HistoryFixture, TheDeadlineWithdrawsAnUnansweredRead) {
    model.attach(route);
    const std::uint64_t sequence = nextSequence - 1;
    scheduler.advance(2999ms);
    EXPECT_TRUE(model.isReading());
    scheduler.advance(1ms);
    EXPECT_FALSE(model.isReading());
    EXPECT_EQ(cancelled, std::vector<std::uint64_t>{sequence});
    // The guard has forgotten the read: the late answer is ignored and a new read may start.
    EXPECT_TRUE(
        std::holds_alternative<TerminalAttachmentEvent::Ignored>(answer(sequence, true, "late")));
    EXPECT_FALSE(model.snapshot());
    EXPECT_EQ(requests, 1);
    read();
}

TEST_F(HistoryFixture, AnUnavailableAnswerKeepsTheEarlierSnapshot) {
    model.attach(route);
    answer(nextSequence - 1, true, "kept\n");
    const std::uint64_t second = read();
    EXPECT_TRUE(
        std::holds_alternative<TerminalAttachmentEvent::History>(answer(second, false, "")));
    ASSERT_TRUE(model.snapshot());
    EXPECT_EQ(model.snapshot()->bytes.size(), 5U);
    EXPECT_FALSE(model.isReading());

    // An error reply to the read settles it as unavailable in the guard.
    const std::uint64_t third = read();
    const TerminalAttachmentEvent event = guard.acceptHistoryError(third);
    ASSERT_TRUE(std::holds_alternative<TerminalAttachmentEvent::History>(event));
    model.receive(std::get<TerminalAttachmentEvent::History>(event).history);
    EXPECT_FALSE(model.isReading());
    EXPECT_EQ(model.snapshot()->bytes.size(), 5U);
}

TEST_F(HistoryFixture, IgnoresAnswersForAnotherRouteOrRequest) {
    model.attach(route);
    const std::uint64_t sequence = nextSequence - 1;
    TerminalHistory history{sequence, route.paneId, route.epoch, route.attachmentId,
                            true,     Bytes{'x'},   1,           false,
                            0,        true};
    for (auto change : std::vector<std::function<void(TerminalHistory&)>>{
             [](TerminalHistory& h) { ++h.inReplyTo; },
             [](TerminalHistory& h) { h.paneId = "pane-2"; }, [](TerminalHistory& h) { ++h.epoch; },
             [](TerminalHistory& h) { ++h.attachmentId; }}) {
        TerminalHistory other = history;
        change(other);
        model.receive(other);
        EXPECT_TRUE(model.isReading());
        EXPECT_FALSE(model.snapshot());
    }
}

TEST_F(HistoryFixture, UnwritableCancelsAndKeepsDetachDropsAll) {
    model.attach(route);
    answer(nextSequence - 1, true, "abc\n");
    const std::uint64_t sequence = read();
    model.setWritable(false);
    EXPECT_EQ(cancelled, std::vector<std::uint64_t>{sequence});
    EXPECT_TRUE(model.snapshot());
    EXPECT_TRUE(model.beginBrowsing(2));

    model.setWritable(true);
    model.setDirty();
    model.schedule();
    EXPECT_FALSE(model.isReading());
    const std::uint64_t next = nextSequence;
    model.endBrowsing(); // starts the read that browsing held back
    EXPECT_TRUE(model.isReading());
    model.detach();
    EXPECT_EQ(cancelled, (std::vector<std::uint64_t>{sequence, next}));
    EXPECT_FALSE(model.snapshot());
    EXPECT_FALSE(model.route());
    EXPECT_FALSE(model.isBrowsing());
    EXPECT_FALSE(model.beginBrowsing(1));
}

TEST_F(HistoryFixture, ANewRouteStartsAfresh) {
    model.attach(route);
    const std::uint64_t first = nextSequence - 1;
    const TerminalAttachmentRoute second = attachLive("pane-2");
    model.attach(second);
    EXPECT_EQ(cancelled, std::vector<std::uint64_t>{first});
    EXPECT_EQ(model.route(), second);
    EXPECT_TRUE(model.isReading());
    EXPECT_EQ(requests, 2);
}

TEST_F(HistoryFixture, BrowsesWithinTheSnapshot) {
    model.attach(route);
    EXPECT_FALSE(model.beginBrowsing(3)); // nothing kept yet
    answer(nextSequence - 1, true, "old\nnew\n", 40);
    EXPECT_FALSE(model.beginBrowsing(0));
    EXPECT_FALSE(model.beginBrowsing(-3));

    std::vector<bool> positions;
    model.viewportObserver = [&](bool atNewest) { positions.push_back(atNewest); };
    EXPECT_TRUE(model.beginBrowsing(3));
    EXPECT_TRUE(model.isBrowsing());
    model.reportPosition();

    // While browsing no read starts, and the offset stays within the snapshot even for the
    // largest steps.
    model.setDirty();
    model.schedule();
    EXPECT_FALSE(model.isReading());
    model.scroll(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(model.browsedOffset(), 40U);
    model.scroll(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(model.browsedOffset(), 0U);
    model.reportPosition();
    EXPECT_EQ(positions, (std::vector<bool>{false, true}));
    EXPECT_EQ(scrolled, (std::vector<std::int32_t>{3, std::numeric_limits<std::int32_t>::max(),
                                                   std::numeric_limits<std::int32_t>::min()}));

    model.endBrowsing();
    EXPECT_FALSE(model.isBrowsing());
    model.scroll(5);
    EXPECT_EQ(scrolled.size(), 3U);
}

} // namespace
} // namespace velmor
