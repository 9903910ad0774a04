#include "VelmorKit/Link/Discovery/HostDiscovery.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Files.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

namespace velmor {
namespace {

TEST(HostDiscovery, KeepsTheFirstAddressOfEachHost) {
    EXPECT_EQ(HostDiscovery::candidates({{"_velmor._tcp", "b", ""},
                                         {"_velmor._tcp", "b", "2"},
                                         {"_velmor._tcp", "b", "3"},
                                         {"_other._tcp", "c", "4"},
                                         {"_velmor._tcp", "a", ""}}),
              (std::vector<HostCandidate>{{"a", ""}, {"b", "2"}}));
}

TEST(BonjourHostBrowser, ReportsServicesUntilCancelled) {
    testing::ManualScheduler scheduler;
    testing::FakeNetwork network(scheduler);
    BonjourHostBrowser browser(network);
    std::vector<DiscoveredService> found;
    browser.start([&](auto services) {
        found = std::move(services);
        browser.cancel();
    });
    network.browsers[0]->reportResults({NetworkEndpoint::HostPort{"10.0.0.1", 1},
                                        NetworkEndpoint::Service{"mac", "_velmor._tcp", "local"}});
    network.browsers[0]->reportResults({});
    scheduler.runUntilIdle();
    EXPECT_EQ(found, (std::vector<DiscoveredService>{{"_velmor._tcp", "mac", ""}}));
}

TEST(LinkDiagFile, ReplacesTheLastLaunchAndKeepsOrder) {
    const testing::TemporaryFolder folder;
    ASSERT_TRUE(Files::writeAtomically(folder.path("log"), "last launch\n"));
    {
        LinkDiagFile file(folder.path("log"));
        file.append("first");
        file.append("second\nline");
        LinkDiagFile(folder.path("missing/log")).append("lost");
    }
    const std::string stamp = "[0-9-]{10} [0-9:]{8}\\.[0-9]{3} \\+[0-9]+ms ";
    EXPECT_THAT(Files::read(folder.path("log"), SIZE_MAX).value(),
                ::testing::MatchesRegex(stamp + "first\n" + stamp + "second\nline\n"));
    EXPECT_EQ(folder.files(), std::vector<std::string>{"log"});
}

TEST(LinkDiagFile, KeepsTheNewerLinesOnceItPassesItsBound) {
    const testing::TemporaryFolder folder;
    constexpr std::size_t mostBytes = 4096;
    constexpr int lines = 2000;
    {
        LinkDiagFile file(folder.path("log"), mostBytes);
        for (int line = 0; line < lines; ++line)
            file.append(fmt::format("frame {}", line));
    }
    const std::string log = Files::read(folder.path("log"), SIZE_MAX).value();
    EXPECT_LE(log.size(), mostBytes);
    EXPECT_GE(log.size(), mostBytes / 4);
    ASSERT_TRUE(log.ends_with('\n'));
    // Whole lines, the newest last, none missing in between.
    const std::regex each("[0-9-]{10} [0-9:]{8}\\.[0-9]{3} \\+[0-9]+ms frame ([0-9]+)");
    std::vector<int> numbers;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);) {
        std::smatch found;
        ASSERT_TRUE(std::regex_match(line, found, each)) << line;
        numbers.push_back(std::stoi(found[1]));
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), lines - 1);
    for (std::size_t index = 1; index < numbers.size(); ++index)
        ASSERT_EQ(numbers[index], numbers[index - 1] + 1);
}

TEST(LinkDiagFile, StartsAFreshFileWhenTheUserTakesItAway) {
    const testing::TemporaryFolder folder;
    const auto holds = [&](const std::string& name, std::string_view line) {
        return Files::read(folder.path(name), SIZE_MAX)
            .value_or("")
            .ends_with(fmt::format(" {}\n", line));
    };
    {
        LinkDiagFile file(folder.path("log"));
        file.append("first");
        ASSERT_TRUE(testing::waitUntil([&] { return holds("log", "first"); }));
        ASSERT_TRUE(Files::rename(folder.path("log"), folder.path("handed-over")));
        file.append("second");
    }
    EXPECT_TRUE(holds("handed-over", "first"));
    EXPECT_TRUE(holds("log", "second"));
    EXPECT_FALSE(Files::read(folder.path("log"), SIZE_MAX).value().contains("first"));
}

// What comes to stand at the file's name while the application runs, a link to another file or a
// pipe, is not written through, nor copied from when the file is cut back.
TEST(LinkDiagFile, WritesNothingThroughALinkOrAPipeAtItsName) {
    const testing::TemporaryFolder folder;
    const std::string log = folder.path("log");
    const std::string elsewhere(200, 'x');
    ASSERT_TRUE(Files::writeAtomically(folder.path("elsewhere"), elsewhere));
    ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0600), 0);
    const FileDescriptor pipe(::open(folder.path("pipe").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(pipe);
    const auto replaceAfterALine = [&](const std::function<void()>& replace) {
        LinkDiagFile file(log, 64);
        file.append("line");
        ASSERT_TRUE(testing::waitUntil(
            [&] { return Files::read(log, SIZE_MAX).value_or("").contains("line"); }));
        ASSERT_TRUE(Files::remove(log));
        replace();
        file.append("after the replacement");
    };
    replaceAfterALine(
        [&] { ASSERT_EQ(::symlink(folder.path("elsewhere").c_str(), log.c_str()), 0); });
    EXPECT_EQ(Files::read(folder.path("elsewhere"), SIZE_MAX).value(), elsewhere);
    ASSERT_TRUE(Files::remove(log));
    replaceAfterALine([&] { ASSERT_EQ(::rename(folder.path("pipe").c_str(), log.c_str()), 0); });
    char byte = 0;
    EXPECT_EQ(::read(pipe.get(), &byte, 1), 0);
}

// An embedding application hears of the trail in its log alone, until it asks for the others.
TEST(LinkDiag, WritesStandardErrorAndTheFileOnlyWhenAsked) {
    const testing::TemporaryHome home;
    ASSERT_TRUE(Files::createFolders(home.path("Documents")));
    const std::string file = home.path("Documents/hostlink-diagnostics.log");
    const testing::LogCapture log;

    ::testing::internal::CaptureStderr();
    LinkDiag::log("frame: quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.contains("frame: quiet"));

    LinkDiag::setOutputs({.standardError = true, .file = true});
    ::testing::internal::CaptureStderr();
    LinkDiag::log("frame: heard");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host-link] frame: heard\n");
    EXPECT_TRUE(testing::waitUntil(
        [&] { return Files::read(file, SIZE_MAX).value_or("").contains("frame: heard"); }));
    EXPECT_FALSE(Files::read(file, SIZE_MAX).value().contains("quiet"));

    // A name heard on the network can neither start a line nor steer the terminal, in either.
    ::testing::internal::CaptureStderr();
    LinkDiag::log("dial \x1b[2J\nforged\xc2\x9b"
                  "1m");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host-link] dial  [2J forged 1m\n");
    EXPECT_TRUE(testing::waitUntil([&] {
        return Files::read(file, SIZE_MAX).value_or("").contains("ms dial  [2J forged 1m\n");
    }));
    LinkDiag::setOutputs({});
}

} // namespace
} // namespace velmor
