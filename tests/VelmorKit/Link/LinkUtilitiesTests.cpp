#include "VelmorKit/Link/Discovery/HostDiscovery.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/Files.h"
#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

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
    EXPECT_THAT(Files::read(folder.path("log")).value(),
                ::testing::MatchesRegex(stamp + "first\n" + stamp + "second\nline\n"));
    EXPECT_EQ(folder.files(), std::vector<std::string>{"log"});
}

} // namespace
} // namespace velmor
