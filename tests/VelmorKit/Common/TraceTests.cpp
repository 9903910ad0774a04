#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorPlatform/Log.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace velmor::testing {
namespace {

using ::testing::MatchesRegex;

struct Entry {
    std::string category;
    LogLevel level;
    std::string message;
};

TEST(VelmorTrace, MarksAMilestoneInTheTransportLogAndAsALaunchSignpost) {
    std::vector<Entry> entries;
    LogSink former = setLogSink([&](const LogEntry& entry) {
        entries.push_back({std::string(entry.category), entry.level, entry.message});
    });
    VelmorTrace::mark("dial_started");
    VelmorTrace::mark("dial_started", "studio");
    setLogSink(std::move(former));

    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].category, "transport");
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_THAT(entries[0].message, MatchesRegex("trace_mark name=dial_started elapsed_ms=[0-9]+"));
    EXPECT_EQ(entries[1].category, "launch");
    EXPECT_EQ(entries[1].level, LogLevel::signpost);
    EXPECT_EQ(entries[1].message, "mark: dial_started");
    EXPECT_THAT(entries[2].message,
                MatchesRegex("trace_mark name=dial_started elapsed_ms=[0-9]+ host=studio"));
    EXPECT_EQ(entries[3].message, "mark: dial_started host=studio");
}

} // namespace
} // namespace velmor::testing
