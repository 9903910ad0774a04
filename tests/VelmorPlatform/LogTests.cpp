#include "VelmorPlatform/Log.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::testing {
namespace {

/// What one info entry with that message shows on standard error, after its level's prefix.
std::string shownOnStandardError(std::string_view message) {
    const LogSink former = setLogSink({});
    ::testing::internal::CaptureStderr();
    constexpr Logger logger("test");
    logger.info("{}", message);
    const std::string line = ::testing::internal::GetCapturedStderr();
    setLogSink(former);
    constexpr std::string_view prefix = "info: ";
    const std::size_t start = line.find(prefix);
    return start == line.npos ? line : line.substr(start + prefix.size());
}

TEST(Log, ShowsEveryControlCharacterOnStandardErrorAsABlank) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"line\nnext\rend", "line next end"},
        {"a\x1b[2Jb\x7f", "a [2Jb "},
        // CSI, NEL, OSC and ST, as UTF-8 writes them.
        {"\xc2\x9b"
         "2J",
         " 2J"},
        {"a\xc2\x85z", "a z"},
        {"\xc2\x9d"
         "0;title\xc2\x9c",
         " 0;title "},
        {"\xc2\x80\xc2\x9f", "  "},
        // Printable characters beside them, and bytes that are no control, pass.
        {"\xc2\xa0\xc3\xa9\xe2\x80\x94", "\xc2\xa0\xc3\xa9\xe2\x80\x94"},
        {"tail\xc2", "tail\xc2"},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(shownOnStandardError(message), std::string(shown) + '\n') << message;
}

TEST(Log, LeavesDebugEntriesOutOfASinkThatTakesNone) {
    std::vector<std::string> taken;
    const auto take = [&](const LogEntry& entry) { taken.push_back(entry.message); };
    const LogSink former = setLogSink(take, false);
    constexpr Logger logger("test");
    EXPECT_FALSE(logsDebug());
    logger.debug("left out");
    logger.info("taken");
    setLogSink(take);
    EXPECT_TRUE(logsDebug());
    logger.debug("taken too");
    setLogSink(former);
    EXPECT_EQ(taken, (std::vector<std::string>{"taken", "taken too"}));
}

} // namespace
} // namespace velmor::testing
