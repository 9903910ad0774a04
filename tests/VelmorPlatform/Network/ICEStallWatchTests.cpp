#include "VelmorPlatform/Linux/Network/ICEStallWatch.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

/// What passed on the connection at a moment after it began, and what a look then finds.
struct Step {
    Duration at;
    int written = 0;
    int sent = 0;
    bool heard = false;
    bool isStalled = false;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr int eight = ICEStallWatch::stallPackets;

const Case cases[] = {
    {"nothing written never stalls, however quiet", {{.at = 5s}, {.at = 60s, .sent = 30}}},
    {"a message answered at once never stalls",
     {{.at = 0s, .written = 1, .sent = 1}, {.at = 50ms, .heard = true}, {.at = 20s}}},
    {"eight packets into three seconds of silence stall",
     {{.at = 0s, .written = 1, .sent = 1},
      {.at = 2900ms, .written = 14, .sent = 14},
      {.at = 3s, .isStalled = true}}},
    {"three seconds of silence with fewer packets do not stall, ten do",
     {{.at = 0s, .written = 1, .sent = 1},
      {.at = 3s, .sent = 2},
      {.at = 9900ms, .sent = 2},
      {.at = 10s, .isStalled = true}}},
    {"eight packets stall only once three seconds passed",
     {{.at = 0s, .written = 1, .sent = eight}, {.at = 2900ms}, {.at = 3s, .isStalled = true}}},
    // A lossy path: a message or its answer lost now and then, the next one answered.
    {"an answer now and then puts the stall off",
     {{.at = 0s, .written = 1, .sent = 5},
      {.at = 2500ms, .written = 1, .sent = 5, .heard = true},
      {.at = 5s, .written = 1, .sent = 5},
      {.at = 5400ms, .heard = true},
      {.at = 8s}}},
    // The silence is counted from the first message after the last packet heard.
    {"packets heard before the message don't answer it",
     {{.at = 0s, .heard = true},
      {.at = 1s, .written = 1, .sent = eight},
      {.at = 3900ms},
      {.at = 4s, .isStalled = true}}},
    {"the first packet heard after the stall ends it, and a later silence stalls again",
     {{.at = 0s, .written = 1, .sent = eight},
      {.at = 3s, .isStalled = true},
      {.at = 6s, .sent = 4, .isStalled = true},
      {.at = 7s, .heard = true},
      {.at = 7100ms, .written = 1, .sent = eight},
      {.at = 10s},
      {.at = 10100ms, .isStalled = true}}},
    {"a stall lasts while nothing is heard, though nothing is written",
     {{.at = 0s, .written = 1, .sent = eight},
      {.at = 3s, .isStalled = true},
      {.at = 60s, .isStalled = true}}},
};

TEST(ICEStallWatch, JudgesWhatPassedEachWay) {
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        ICEStallWatch::Judge judge;
        const Instant start{};
        for (const Step& step : entry.steps) {
            SCOPED_TRACE(step.at / 1ms);
            const Instant now = start + step.at;
            for (int message = 0; message < step.written; ++message)
                judge.wrote(now);
            for (int packet = 0; packet < step.sent; ++packet)
                judge.sent();
            if (step.heard)
                judge.heard(now);
            EXPECT_EQ(judge.judge(now), step.isStalled);
        }
    }
}

} // namespace
} // namespace velmor::testing
