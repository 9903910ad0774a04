#include "VelmorMac/App/Launch/MacAppEnvironment.h"
#include "VelmorMac/App/Launch/MacAppIdentity.h"
#include "VelmorPlatform/Linux/FileUserDefaults.h"
#include "peer/StandIn.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/PropertyListFile.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

namespace velmor::testing {
namespace {

/// A root folder, with an application bundle in it at `place`, and a home.
struct Installed {
    explicit Installed(std::string_view place, std::map<std::string, std::string> info = {})
        : bundlePath(root.path(place)), bundle([&] {
              info.emplace("CFBundleExecutable", "Velmor");
              writePropertyList(bundlePath + "/Contents/Info.plist", info);
              return Bundle(bundlePath);
          }()) {
        ::setenv("VELMOR_ROOT", root.path().c_str(), 1);
    }
    ~Installed() { ::unsetenv("VELMOR_ROOT"); }

    MacAppEnvironment environment() {
        return MacAppEnvironment(scheduler, bundle, home.path(),
                                 {.openSystemLoginItemsSettings = [] {},
                                  .terminate = [] {},
                                  .showUpdateNotice = [](const UpdateNotice&) {}});
    }

    TemporaryFolder root;
    TemporaryHome home;
    std::string bundlePath;
    Bundle bundle;
    ManualScheduler scheduler;
    LogCapture log;
};

TEST(MacAppEnvironment, NamesItsSettingsAfterTheBundle) {
    Installed unnamed("Applications/Velmor.app");
    EXPECT_EQ(unnamed.environment().defaultsDomain(), "example.velmor.mac");
    Installed named("Applications/Velmor.app", {{"CFBundleIdentifier", "test.velmor"}});
    MacAppEnvironment environment = named.environment();
    EXPECT_EQ(environment.defaultsDomain(), "test.velmor");
    EXPECT_EQ(environment.bundledDaemonExecutable(), named.bundlePath + "/Contents/MacOS/duvidud");
}

TEST(MacAppEnvironment, DoesTheFirstLaunchWorkOnlyInApplications) {
    for (const auto& [place, isSupported] :
         {std::pair("Applications/Velmor.app", true), std::pair("Downloads/Velmor.app", false)}) {
        Installed app(place);
        MacAppEnvironment environment = app.environment();
        environment.coordinator().runFirstLaunchSideEffectsIfSupportedLocation();
        app.scheduler.runUntilIdle();
        EXPECT_EQ(app.log.contains("updater_start_skipped_invalid_key"), isSupported) << place;
        EXPECT_EQ(app.log.contains("launch_refresh_started"), isSupported) << place;
        // The bundle has no service, so there is no socket to answer.
        EXPECT_EQ(app.log.contains("status_read_failed reason=outcome_unknown source=launch"),
                  isSupported);
        EXPECT_EQ(environment.coordinator().route().name(), "setup");
        if (!isSupported) {
            EXPECT_THAT(app.home.files(), ::testing::IsEmpty());
        }
    }
}

TEST(MacAppEnvironment, EndsARecoveryThatHangsAtItsTimeLimit) {
    Installed app("Applications/Velmor.app");
    const std::string service = app.bundlePath + "/Contents/MacOS/duvidud";
    std::filesystem::create_directories(Files::parent(service));
    std::filesystem::copy_file(StandIn::executable(), service);
    StandIn(app.home.path()).call("misbehave_recover", {{"mode", "hang"}});
    FileUserDefaults(std::string(MacAppEnvironment::fallbackDefaultsDomain))
        .set("mac.update.recordedLaunchedVersion", "an earlier build");

    MacAppEnvironment environment = app.environment();
    std::optional<MacServeState> served;
    environment.updateModel().serveMenuOnLaunch([&](auto state) { served = state; });
    app.scheduler.runUntilIdle();
    app.scheduler.advance(MacAppEnvironment::recoverTimeLimit);
    ASSERT_TRUE(waitUntil([&] {
        app.scheduler.runUntilIdle();
        return served.has_value();
    }));
    EXPECT_EQ(*served,
              MacServeState(MacServeState::ReplacementFailed{
                  {MacReplacementStep::recover, "duvidud recover: did not finish within 120 s"}}));
}

TEST(MacAppIdentity, JoinsTheVersionAndTheBuildIdsThatCanBeHad) {
    // The test's own executable has a build id; a script has none.
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe");
    const std::string id = MacAppIdentity::cdHash(executable).value();
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]+"));
    const TemporaryFolder folder;
    const std::string script = folder.path("duvidud");
    Files::writeAtomically(script, "#!/bin/sh\n").value();
    const std::string fake = folder.path("fake");
    Files::writeAtomically(fake, std::string("\x7f"
                                             "ELF\2\1\1",
                                             7) +
                                     std::string(100, '\0'))
        .value();
    for (const std::string& unsigned_ : {script, fake, folder.path("gone")})
        EXPECT_EQ(MacAppIdentity::cdHash(unsigned_), std::nullopt) << unsigned_;

    EXPECT_EQ(MacAppIdentity::identity("1.2", executable, executable), "1.2+" + id + "+" + id);
    EXPECT_EQ(MacAppIdentity::identity("", executable, executable), "+" + id + "+" + id);
    EXPECT_EQ(MacAppIdentity::identity("1.2", std::nullopt, executable), "1.2+" + id);
    EXPECT_EQ(MacAppIdentity::identity("1.2", executable, script), "1.2+" + id);
    EXPECT_EQ(MacAppIdentity::identity("1.2", script, script), "1.2");
}

} // namespace
} // namespace velmor::testing
