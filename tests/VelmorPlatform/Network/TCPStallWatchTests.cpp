#include "VelmorPlatform/Linux/Network/TCPStallWatch.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Look = TCPStallWatch::Look;

/// A look at a socket, taken a moment after the first write.
struct Step {
    Duration at;
    Look look;
    bool isStalled;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    /// A look found nothing outstanding just before the write, and so what the peer had
    /// acknowledged by then; on a connection's first write nothing was counted yet.
    bool countedBefore = true;
};

constexpr Look idle{.isOutstanding = false};

/// A look while the kernel backs off, the peer's newest acknowledgement having come
/// `sinceAcknowledgement` ago, and what it acknowledged in all having risen to `acknowledged`
/// bytes. Where the newest acknowledgement is recent and the count stays, the peer goes on sending
/// with duplicate acknowledgements while what it is sent is lost, as in a stall of one direction.
constexpr Look unanswered(Duration sinceAcknowledgement,
                          int retransmissions = TCPStallWatch::stallRetransmissions,
                          std::uint64_t acknowledged = 0) {
    return {.isOutstanding = true,
            .sinceAcknowledgement = sinceAcknowledgement,
            .acknowledged = acknowledged,
            .isBackingOff = true,
            .retransmissions = retransmissions};
}

constexpr int eight = TCPStallWatch::stallRetransmissions;

const Case cases[] = {
    {"nothing outstanding never stalls", {{5s, idle, false}, {40s, idle, false}}},
    {"eight retransmissions unanswered for three seconds stall",
     {{1s, unanswered(1s, 2), false},
      {3s, unanswered(3s, 7), false},
      {4s, unanswered(4s, 8), true},
      {30s, unanswered(30s, 30), true}}},
    {"eight retransmissions stall only once three seconds passed",
     {{2900ms, unanswered(2900ms, 8), false}, {3s, unanswered(3s, 9), true}}},
    {"duplicate acknowledgements coming all along do not put the stall off",
     {{1s, unanswered(300ms, 2), false},
      {2900ms, unanswered(100ms, 8), false},
      {3s, unanswered(50ms, 9), true},
      {20s, unanswered(200ms, 20), true}}},
    // As on a lossy path, or where the kernel backs off further each time.
    {"fewer retransmissions stall once ten seconds passed",
     {{3s, unanswered(3s, 4), false},
      {9900ms, unanswered(9900ms, 5), false},
      {10s, unanswered(10s, 5), true}}},
    {"a slow path that retransmits nothing never stalls",
     {{3s, {.isOutstanding = true, .sinceAcknowledgement = 3s}, false},
      {12s, {.isOutstanding = true, .sinceAcknowledgement = 12s}, false}}},
    // The acknowledgement before the write belongs to the idle time before it.
    {"the quiet counts from the write, not from an old acknowledgement",
     {{1s, unanswered(60s), false}, {2s, unanswered(61s), false}, {3s, unanswered(62s), true}}},
    // The newest acknowledgement, which came at 900 ms, is the latest that the progress can have
    // come at; those after it acknowledge nothing new.
    {"the quiet counts from the progress, at the latest that it can have come",
     {{1s, unanswered(100ms, 1, 1000), false},
      {3s, unanswered(100ms, eight, 1000), false},
      {3900ms, unanswered(100ms, eight, 1000), true}}},
    {"on a connection's first write, the newest acknowledgement may have been progress",
     {{1s, unanswered(100ms, 2), false},
      {3s, unanswered(100ms, eight), false},
      {3900ms, unanswered(100ms, eight), true}},
     false},
    {"progress after the stall began ends it",
     {{3s, unanswered(3s), true},
      {4s, unanswered(4s), true},
      {5s, unanswered(500ms, eight, 1000), false},
      {7s, unanswered(2500ms, eight, 1000), false},
      {8s, unanswered(3500ms, eight, 1000), true}}},
    {"an acknowledgement older than the stall does not end it",
     {{3s, unanswered(3s), true}, {5s, unanswered(5s), true}}},
    {"a duplicate acknowledgement after the stall began does not end it, progress does",
     {{3s, unanswered(100ms), true},
      {4s, unanswered(100ms), true},
      {5s, unanswered(200ms, eight + 2), true},
      {6s, unanswered(300ms, 0, 1000), false}}},
    {"nothing left outstanding ends a stall", {{3s, unanswered(3s), true}, {4s, idle, false}}},
};

TEST(TCPStallWatch, JudgesEachRunOfLooks) {
    for (const Case& tried : cases) {
        SCOPED_TRACE(tried.name);
        TCPStallWatch::Judge judge;
        const Instant wrote{};
        if (tried.countedBefore)
            judge.judge(idle, wrote - 1s);
        judge.wrote(wrote);
        for (const Step& step : tried.steps) {
            EXPECT_EQ(judge.judge(step.look, wrote + step.at), step.isStalled) << step.at / 1ms;
            EXPECT_EQ(judge.wantsAnotherLook(), step.look.isOutstanding);
        }
    }
}

TEST(TCPStallWatch, TellsWhenTheQuietReachesEachLengthThatCanTellAStall) {
    TCPStallWatch::Judge judge;
    const Instant wrote{};
    judge.judge(idle, wrote - 1s);
    EXPECT_EQ(judge.untilQuietReachesABound(wrote), std::nullopt) << "nothing outstanding";
    judge.wrote(wrote);
    EXPECT_EQ(judge.untilQuietReachesABound(wrote + 1s), TCPStallWatch::stallAfter - 1s);
    judge.judge(unanswered(4s, 3), wrote + 4s);
    EXPECT_EQ(judge.untilQuietReachesABound(wrote + 4s), TCPStallWatch::stallAfterAtLatest - 4s);
    // Progress 100 ms before a look starts the quiet again.
    judge.judge(unanswered(100ms, 0, 1000), wrote + 5s);
    EXPECT_EQ(judge.untilQuietReachesABound(wrote + 5s), TCPStallWatch::stallAfter - 100ms);
    judge.judge(unanswered(3s, eight, 1000), wrote + 7900ms);
    ASSERT_TRUE(judge.isStalled());
    EXPECT_EQ(judge.untilQuietReachesABound(wrote + 7900ms), std::nullopt) << "stalled already";
}

TEST(TCPStallWatch, LooksJustAfterTheAnswerToTheNextRetransmissionWhenThatIsSooner) {
    const struct {
        const char* name;
        Look look;
        Duration after;
    } cases[] = {
        {"nothing outstanding", idle, TCPStallWatch::lookInterval},
        {"outstanding, no retransmission yet",
         {.isOutstanding = true, .untilRetransmission = 150ms, .roundTrip = 2ms},
         TCPStallWatch::lookInterval},
        {"a retransmission a second away, as where the kernel waits at most that",
         {.isOutstanding = true,
          .isBackingOff = true,
          .untilRetransmission = TCPStallWatch::lookInterval,
          .roundTrip = 2ms},
         TCPStallWatch::lookInterval + 2ms + TCPStallWatch::answerAllowance},
        {"a retransmission within the interval",
         {.isOutstanding = true,
          .isBackingOff = true,
          .untilRetransmission = 300ms,
          .roundTrip = 2ms},
         300ms + 2ms + TCPStallWatch::answerAllowance},
        {"a retransmission beyond the interval",
         {.isOutstanding = true, .isBackingOff = true, .untilRetransmission = 3s, .roundTrip = 2ms},
         TCPStallWatch::lookInterval},
        {"a retransmission due already",
         {.isOutstanding = true, .isBackingOff = true, .roundTrip = 2ms},
         TCPStallWatch::lookInterval},
    };
    for (const auto& tried : cases)
        EXPECT_EQ(TCPStallWatch::nextLookAfter(tried.look), tried.after) << tried.name;
}

} // namespace
} // namespace velmor::testing
