#include "VelmorMac/App/MacAppDelegate.h"
#include "VelmorMac/App/Service/MacDaemonSubprocess.h"
#include "VelmorMac/App/Service/MacHooksRemoverLive.h"
#include "VelmorMac/App/Update/MacUpdateDriver.h"
#include "VelmorPlatform/Encoding.h"
#include "support/LogCapture.h"
#include "support/MacDoubles.h"
#include "support/PropertyListFile.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

using Reply = LocalControlResult;

TEST(MacAppDelegate, TriesToStopTheServiceAtEachRequest) {
    MacServices mac;
    const LogCapture log;
    MacAppDelegate delegate([] {});
    delegate.applicationShouldTerminate();
    delegate.appService = &mac.appService;
    mac.agent.failures = {"stop"};
    delegate.applicationShouldTerminate();
    delegate.applicationShouldTerminate();
    EXPECT_EQ(mac.agent.calls, "stop stop");
    EXPECT_THAT(log.messages,
                ::testing::ElementsAre("daemon_stop_failed_no_app_service_wired",
                                       "daemon_stop_failed error_domain=test error_code=7"));
}

TEST(MacDaemonSubprocess, WordsAFailure) {
    const std::pair<std::string, std::string> cases[] = {{"echo ' broken' >&2; exit 3", "broken"},
                                                         {"echo >&2; exit 3", "exit 3"},
                                                         {R"(printf '\377' >&2; exit 3)", "exit 3"},
                                                         {"kill -9 $$", "exit 9"}};
    for (const auto& [script, detail] : cases) {
        EXPECT_EQ(MacDaemonSubprocess::run("/bin/sh", {"-c", script}).error().message,
                  "sh -c " + script + ": " + detail);
    }
    EXPECT_TRUE(MacDaemonSubprocess::run("/bin/sh", {"-c", "echo noise >&2"}));
    EXPECT_THAT(MacDaemonSubprocess::run("/missing/duvidud", {}).error().message,
                ::testing::StartsWith("could not launch duvidud: "));
}

TEST(MacHooksRemoverLive, UninstallsInOrderUpToTheFirstDoubt) {
    using enum HookInstallState;
    HookStatus hooks;
    for (const HookInstallState state : {installed, launchOnly, outdated, installed})
        hooks.profiles.push_back(
            {.profilePath = std::to_string(hooks.profiles.size()), .state = state});
    ScriptedControlClient client;
    MacHooksRemover::Result result;
    MacHooksRemoverLive(client).removeHooks([&](auto ended) { result = ended; });
    client.answer(Reply::Status{.snapshot = {.hooks = hooks}});
    client.answer(Reply::Outcome{});
    client.answer(Reply::Status{});
    ASSERT_EQ(client.requests.size(), 3u);
    EXPECT_EQ(std::get<LocalRequestBody::UninstallHooks>(client.requests[2]).profilePath, "2");
    EXPECT_EQ(result.error().message, "outcome unknown");
}

TEST(MacUpdateDriver, StartsOnlyWithAReleaseKeyAndASecureFeed) {
    const std::string key = Base64::encode(Bytes(32, 1));
    const std::string skipped = "updater_start_skipped_invalid_key";
    const struct {
        std::string key, feed, logged;
    } cases[] = {{' ' + key + '\n', "https://feed.invalid", ""},
                 {key, "http://feed.invalid", "updater_start_failed error_domain=updater"},
                 {std::string(MacUpdateDriver::placeholderKey), "https://feed.invalid", skipped},
                 {Base64::encode(Bytes(33, 1)), "https://feed.invalid", skipped},
                 {"", "https://feed.invalid", skipped}};
    for (const auto& [key, feed, logged] : cases) {
        const TemporaryFolder bundle;
        writePropertyList(bundle.path("Contents/Info.plist"),
                          {{"VelmorUpdatePublicKey", key}, {"VelmorUpdateFeedURL", feed}});
        const LogCapture log;
        ManualScheduler scheduler;
        MacUpdateDriver driver = MacUpdateDriver::live(scheduler, Bundle(bundle.path()), {});
        driver.start();
        driver.start();
        EXPECT_EQ(driver.hasStarted(), logged.empty()) << key;
        EXPECT_EQ(log.count(logged), logged.empty() ? 0u : 1u) << key;
    }
    EXPECT_FALSE(MacUpdateDriverDelegate({}).mayPerformUpdateCheck(UpdateCheckKind::background));
}

} // namespace
} // namespace velmor::testing
