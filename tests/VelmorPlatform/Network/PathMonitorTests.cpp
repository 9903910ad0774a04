#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/NetlinkPathMonitor.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>

#include <sys/socket.h>

namespace velmor::testing {
namespace {

using Kind = Interface::Kind;

Interface interface(Kind kind, bool isRunning, std::vector<bool> localScopes) {
    Interface result{.kind = kind, .isRunning = isRunning};
    for (const bool isLocal : localScopes)
        result.addresses.push_back({.family = AF_INET, .isLocalScope = isLocal});
    return result;
}

TEST(PathStatus, CountsOnlyRunningInterfacesWithAnAddressBeyondTheirLink) {
    const struct {
        std::vector<Interface> interfaces;
        NetworkPathStatus status;
    } cases[] = {
        {{}, {}},
        {{interface(Kind::loopback, true, {false})}, {}},
        {{interface(Kind::wiFi, false, {false})}, {}},
        {{interface(Kind::wiFi, true, {true})}, {}},
        {{interface(Kind::wiFi, true, {true, false})}, {.isSatisfied = true, .usesWiFi = true}},
        {{interface(Kind::wiredEthernet, true, {false}), interface(Kind::cellular, true, {false})},
         {.isSatisfied = true, .usesWiredEthernet = true, .usesCellular = true}},
        {{interface(Kind::cellular, true, {false}), interface(Kind::other, true, {false})},
         {.isSatisfied = true, .usesCellular = true, .usesOther = true}},
    };
    for (const auto& [interfaces, status] : cases)
        EXPECT_EQ(pathStatus(interfaces), status);
}

TEST(NetlinkPathMonitor, ReportsThePathOnceStarted) {
    EventLoopScheduler scheduler;
    InterfaceWatcher watcher(scheduler);
    NetlinkPathMonitor monitor(scheduler, watcher);
    std::vector<NetworkPathStatus> updates;
    monitor.onUpdate = [&](auto status) { updates.push_back(status); };
    monitor.start();
    EXPECT_TRUE(updates.empty());
    ASSERT_TRUE(waitUntil([&] { return !updates.empty(); }));
    // The loopback interface is always there, and is read like the others.
    EXPECT_TRUE(std::ranges::any_of(watcher.interfaces(), [](const Interface& interface) {
        return interface.kind == Kind::loopback && interface.isRunning &&
               !interface.addresses.empty();
    }));
}

} // namespace
} // namespace velmor::testing
