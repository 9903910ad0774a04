#include "VelmorMac/App/Launch/MacAppEnvironment.h"
#include "VelmorMac/App/Launch/MacAppIdentity.h"
#include "VelmorPlatform/Linux/CodeIdentity.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/PropertyListFile.h"
#include "support/TemporaryFolder.h"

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

TEST(MacAppIdentity, JoinsTheVersionAndTheHashesThatCanBeHad) {
    const TemporaryFolder folder;
    const std::string app = folder.path("Velmor");
    const std::string service = folder.path("duvidud");
    Files::writeAtomically(app, "app").value();
    Files::writeAtomically(service, "service").value();
    const std::string appHash = CodeIdentity::hash(app).value();
    const std::string serviceHash = CodeIdentity::hash(service).value();
    EXPECT_EQ(appHash.size(), 64u);

    EXPECT_EQ(MacAppIdentity::identity("1.2", app, service), "1.2+" + appHash + "+" + serviceHash);
    EXPECT_EQ(MacAppIdentity::identity("", app, service), "+" + appHash + "+" + serviceHash);
    EXPECT_EQ(MacAppIdentity::identity("1.2", std::nullopt, service), "1.2+" + serviceHash);
    EXPECT_EQ(MacAppIdentity::identity("1.2", folder.path("gone"), folder.path("gone")), "1.2");
}

TEST(MacAppIdentity, ReadsTheBuildIdOfAnExecutableInPlaceOfHashingIt) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const auto id = MacAppIdentity::cdHash(self);
    ASSERT_TRUE(id);
    EXPECT_THAT(*id, ::testing::MatchesRegex("[0-9a-f]+"));
    EXPECT_NE(id, CodeIdentity::hash(self));

    // A file that only looks like an executable counts as any other file.
    const TemporaryFolder folder;
    const std::string fake = folder.path("fake");
    Files::writeAtomically(fake, std::string("\x7f"
                                             "ELF\2\1\1",
                                             7) +
                                     std::string(100, '\0'))
        .value();
    EXPECT_EQ(MacAppIdentity::cdHash(fake), CodeIdentity::hash(fake));
}

} // namespace
} // namespace velmor::testing
