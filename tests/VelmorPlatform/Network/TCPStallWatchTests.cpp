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
};

constexpr Look idle{.isOutstanding = false};

constexpr Look unanswered(Duration sinceAcknowledgement,
                          int retransmissions = TCPStallWatch::stallRetransmissions) {
    return {.isOutstanding = true,
            .sinceAcknowledgement = sinceAcknowledgement,
            .isBackingOff = true,
            .retransmissions = retransmissions};
}

const Case cases[] = {
    {"nothing outstanding never stalls", {{5s, idle, false}, {40s, idle, false}}},
    {"eight retransmissions unanswered for three seconds stall",
     {{1s, unanswered(1s, 2), false},
      {3s, unanswered(3s, 7), false},
      {4s, unanswered(4s, 8), true},
      {30s, unanswered(30s, 30), true}}},
    {"eight retransmissions stall only once three seconds passed",
     {{2900ms, unanswered(2900ms, 8), false}, {3s, unanswered(3s, 9), true}}},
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
    {"an acknowledgement after the stall began ends it",
     {{3s, unanswered(3s), true},
      {4s, unanswered(4s), true},
      {5s, unanswered(500ms), false},
      {7s, unanswered(2500ms), false},
      {8s, unanswered(3500ms), true}}},
    {"an acknowledgement older than the stall does not end it",
     {{3s, unanswered(3s), true}, {5s, unanswered(5s), true}}},
    {"nothing left outstanding ends a stall", {{3s, unanswered(3s), true}, {4s, idle, false}}},
};

TEST(TCPStallWatch, JudgesEachRunOfLooks) {
    for (const Case& tried : cases) {
        SCOPED_TRACE(tried.name);
        TCPStallWatch::Judge judge;
        const Instant wrote{};
        judge.wrote(wrote);
        for (const Step& step : tried.steps) {
            EXPECT_EQ(judge.judge(step.look, wrote + step.at), step.isStalled) << step.at / 1ms;
            EXPECT_EQ(judge.wantsAnotherLook(), step.look.isOutstanding);
        }
    }
}

} // namespace
} // namespace velmor::testing
