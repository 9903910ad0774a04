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
    {"three seconds of silence with fewer packets do not stall, four and a half do",
     {{.at = 0s, .written = 1, .sent = 1},
      {.at = 3s, .sent = 2},
      {.at = 4400ms},
      {.at = 4500ms, .isStalled = true}}},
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
    {"a lone message stalls at the latest bound once its retransmissions went unanswered",
     {{.at = 0s, .written = 1, .sent = 1},
      {.at = 1s, .sent = 1},
      {.at = 3s, .sent = 1},
      {.at = 4s},
      {.at = 4500ms, .isStalled = true}}},
    {"a stall lasts while nothing is heard, though nothing is written",
     {{.at = 0s, .written = 1, .sent = eight},
      {.at = 3s, .isStalled = true},
      {.at = 60s, .isStalled = true}}},
};

TEST(ICEStallWatch, JudgesWhatPassedEachWay) {
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        ICEStallWatch::Judge judge;
        judge.watch();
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

TEST(ICEStallWatch, JudgesNothingUntilItsPacketsAreWatched) {
    ICEStallWatch::Judge judge;
    const Instant start{};
    judge.wrote(start);
    for (int packet = 0; packet < 3 * eight; ++packet)
        judge.sent();
    EXPECT_FALSE(judge.judge(start + 60s));
    EXPECT_FALSE(judge.wantsAnotherLook());
}

/// An SCTP packet of the far end: its common header, then each chunk as type, value.
Bytes packet(std::initializer_list<std::pair<std::uint8_t, Bytes>> chunks) {
    Bytes bytes(12, 0);
    for (const auto& [type, value] : chunks) {
        const std::size_t length = 4 + value.size();
        bytes.insert(bytes.end(),
                     {type, 0, std::uint8_t(length >> 8), std::uint8_t(length & 0xff)});
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.resize((bytes.size() + 3) & ~std::size_t(3), 0);
    }
    return bytes;
}

/// A DATA chunk's value: its TSN, then a stream, a number and a payload identifier, and a byte.
Bytes data(std::uint32_t tsn) {
    return {std::uint8_t(tsn >> 24),
            std::uint8_t(tsn >> 16),
            std::uint8_t(tsn >> 8),
            std::uint8_t(tsn),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            53,
            'x'};
}

TEST(ICEStallWatch, HearsOnlyWhatShowsThatTheFarEndHearsOrSendsAnew) {
    constexpr std::uint8_t dataChunk = 0, initiation = 1, selectiveAck = 3, heartbeat = 4,
                           heartbeatAck = 5, interleavedData = 64;
    const Bytes ack(12, 0);
    struct Received {
        Bytes packet;
        bool isAnswer;
    };
    const struct {
        const char* name;
        std::vector<Received> packets;
    } cases[] = {
        {"an acknowledgement, alone or after data",
         {{packet({{selectiveAck, ack}}), true},
          {packet({{dataChunk, data(7)}, {selectiveAck, ack}}), true},
          {packet({{heartbeatAck, {1, 2, 3, 4}}}), true}}},
        {"the far end's retransmissions tell nothing, its new data does",
         {{packet({{dataChunk, data(7)}}), true},
          {packet({{dataChunk, data(7)}}), false},
          {packet({{dataChunk, data(6)}, {dataChunk, data(7)}}), false},
          {packet({{interleavedData, data(8)}}), true},
          {packet({{dataChunk, data(8)}}), false}}},
        {"TSNs that wrap around are new",
         {{packet({{dataChunk, data(0xffff'ffff)}}), true},
          {packet({{dataChunk, data(0)}}), true},
          {packet({{dataChunk, data(0xffff'ffff)}}), false}}},
        {"its own heartbeats and handshake tell nothing",
         {{packet({{heartbeat, {1, 2, 3, 4}}}), false},
          {packet({{initiation, Bytes(16, 0)}}), false}}},
        {"a truncated or malformed packet is read no further than it holds",
         {{Bytes(11, 0), false},
          {[&] {
               Bytes truncated = packet({{dataChunk, data(9)}});
               truncated.resize(20);
               return truncated;
           }(),
           false},
          {[&] {
               Bytes zeroLength = packet({{heartbeat, {}}, {selectiveAck, ack}});
               zeroLength[14] = zeroLength[15] = 0;
               return zeroLength;
           }(),
           false}}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ICEStallWatch::FarEndPackets farEnd;
        for (std::size_t index = 0; index < entry.packets.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(farEnd.isAnswer(entry.packets[index].packet), entry.packets[index].isAnswer);
        }
    }
}

} // namespace
} // namespace velmor::testing
