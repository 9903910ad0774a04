#include "VelmorKit/Mac/Service/ShellWord.h"
#include "VelmorPlatform/ChildProcess.h"
#include "VelmorPlatform/LaunchAgentTool.h"
#include "VelmorPlatform/Linux/AutostartLoginItem.h"
#include "VelmorPlatform/Linux/FileUserDefaults.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"
#include "peer/StandIn.h"
#include "support/MacDoubles.h"
#include "support/PropertyListFile.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace velmor::testing {
namespace {

/// The real launch agent, tool, login item and defaults in a temporary home, with the stand-in as
/// the bundled service.
struct Installation : ::testing::Test {
    Installation() {
        writePropertyList(plist, {{"BundleProgram", "Contents/MacOS/duvidud"}});
        Files::createFolders(Files::parent(executable));
        std::filesystem::copy_file(StandIn::executable(), executable);
    }
    ~Installation() override { agent.unregister(); }

    MacCommandResult runService(const std::vector<std::string>& arguments) {
        const auto exit = ChildProcess::run(executable, arguments).value();
        return exit.status == 0 ? MacCommandResult()
                                : std::unexpected(MacCommandFailure{exit.errorOutput});
    }

    /// Launches the application of this identity, and gives how its service replacement ended.
    MacServeState serve(std::string identity) {
        MacUpdateModel model(scheduler,
                             {agent, [this](auto done) { done(runService({"recover"})); }, doubles,
                              [=] { return identity; }, defaults});
        model.serveMenuOnLaunch({});
        scheduler.runUntilIdle();
        return model.serveState();
    }

    void launch(std::string identity) {
        EXPECT_TRUE(holds<MacServeState::Serving>(serve(std::move(identity))));
    }

    /// Has the service started behind a wrapper that waits for it, as a script would.
    void serveBehindAWrapper() {
        Files::writeAtomically(plist, "<plist><dict><key>BundleProgram</key>"
                                      "<string>Contents/MacOS/duvidud</string>"
                                      "<key>ProgramArguments</key><array><string>duvidud</string>"
                                      "<string>serve</string><string>--forked</string></array>"
                                      "</dict></plist>")
            .value();
    }

    /// Cuts the job's record short, as a full disk or a crash might.
    void damageRecord() {
        const std::string path = LaunchJob("test.agent").recordPath();
        const std::string record = Files::read(path, SIZE_MAX).value();
        const std::string_view cut = "\"arguments\": [";
        Files::writeAtomically(path, record.substr(0, record.find(cut) + cut.size())).value();
    }

    /// The job's process, once it is serving.
    DetachedProcess process() {
        const int id = service.call("host").at("pid");
        const DetachedProcess recorded = LaunchJob("test.agent").record().value().process;
        EXPECT_EQ(recorded.id, id);
        return recorded;
    }

    TemporaryHome home;
    TemporaryFolder bundle;
    std::string plist = bundle.path("Contents/Library/LaunchAgents/test.agent.plist");
    std::string executable = bundle.path("Contents/MacOS/duvidud");
    StandIn service{home.path(), StandIn::StartedElsewhere{}};
    MacServices doubles;
    ManualScheduler scheduler;
    FileUserDefaults defaults{"test.app"};
    LaunchctlRunner launchctl = MacBundledDaemonLoginService::realLaunchctl(LAUNCHCTL, 60s);
    LaunchAgent systemAgent{Bundle(bundle.path()), "test.agent.plist"};
    MacBundledDaemonLoginService agent{systemAgent, "test.agent.plist", launchctl};
    AutostartLoginItem autostart{"test.app", "Test", "/bin/true"};
    MacSystemLoginService loginItem{autostart};
    MacAppService app{
        scheduler,
        {agent, loginItem, defaults, home.path(), executable,
         [this] { return MacOtherDuvidudServiceDetector::detect(home.path(), launchctl); }, doubles,
         [this](auto done) {
             done(runService({"uninstall", "--purge"}));
         }}};
};

TEST_F(Installation, IsRegisteredKickedReplacedStoppedAndRemoved) {
    launch("1");
    EXPECT_TRUE(app.stopDaemonService());
    EXPECT_THAT(agent.ensureRunning().error().description,
                ::testing::EndsWith("/test.agent exited 113 (job not loaded)"));

    ASSERT_TRUE(app.registerOnly());
    ASSERT_TRUE(app.registerMainAppOnFirstRunOnly());
    EXPECT_TRUE(holds<MacCLILinkOutcome::Repaired>(app.repairCLILink()));
    const DetachedProcess first = process();
    ASSERT_TRUE(app.ensureDaemonServiceRunningIfRegistered());
    EXPECT_EQ(process().id, first.id);

    launch("2");
    EXPECT_FALSE(first.isRunning());
    const DetachedProcess second = process();
    EXPECT_EQ(service.call("host").at("recoveries"), 1);

    ASSERT_TRUE(app.stopDaemonService());
    ASSERT_TRUE(waitUntil([&] { return !second.isRunning(); }));
    EXPECT_TRUE(app.stopDaemonService());
    ASSERT_TRUE(app.ensureDaemonServiceRunningIfRegistered());
    const DetachedProcess third = process();

    MacRemovalOutcome outcome;
    app.remove([&](auto result) { outcome = result; });
    EXPECT_TRUE(outcome.leftNoFootprint());
    EXPECT_FALSE(third.isRunning());
    EXPECT_THAT(home.files(), ::testing::IsEmpty());
}

TEST_F(Installation, BringsUpAtTheNextLaunchTheServiceThatAFailedRecoveryTookDown) {
    launch("1");
    ASSERT_TRUE(app.registerOnly());
    service.call("misbehave_recover", {{"mode", "fail"}, {"times", 1}});

    const MacServeState served = serve("2");
    const auto* failed = std::get_if<MacServeState::ReplacementFailed>(&served);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure.step, MacReplacementStep::recover);
    EXPECT_EQ(agent.status(), LoginItemStatus::notRegistered);

    launch("2");
    EXPECT_EQ(agent.status(), LoginItemStatus::enabled);
    EXPECT_EQ(service.call("host").at("recoveries"), 1);
    launch("3");
    EXPECT_EQ(service.call("host").at("recoveries"), 2);
}

TEST_F(Installation, EndsTheWholeJobWhenTheServiceRunsBehindAWrapper) {
    serveBehindAWrapper();
    ASSERT_TRUE(app.registerOnly());
    const DetachedProcess wrapper = LaunchJob("test.agent").record().value().process;
    const int worker = service.call("host").at("pid");
    ASSERT_NE(worker, wrapper.id);

    ASSERT_TRUE(app.stopDaemonService());
    // The worker stops serving before it exits, and the job runs until it has: a restart before
    // then would keep the job that is ending.
    ASSERT_TRUE(waitUntil([&] { return !wrapper.isRunning(); }));
    EXPECT_FALSE(service.isServing());

    // A worker whose wrapper has gone is the job still running: it is kept, not joined by another.
    ASSERT_TRUE(app.ensureDaemonServiceRunningIfRegistered());
    const DetachedProcess restarted = LaunchJob("test.agent").record().value().process;
    const int restartedWorker = service.call("host").at("pid");
    ASSERT_EQ(::kill(restarted.id, SIGKILL), 0);
    ASSERT_TRUE(app.ensureDaemonServiceRunningIfRegistered());
    EXPECT_EQ(service.call("host").at("pid"), restartedWorker);

    ASSERT_TRUE(agent.unregister());
    EXPECT_FALSE(service.isServing());
}

TEST_F(Installation, StopsTheServiceOfADamagedRecordAndStartsNoSecondOne) {
    ASSERT_TRUE(app.registerOnly());
    service.call("host");
    damageRecord();
    EXPECT_EQ(agent.status(), LoginItemStatus::enabled);
    ASSERT_TRUE(app.stopDaemonService());
    EXPECT_TRUE(waitUntil([&] { return !service.isServing(); }));

    ASSERT_TRUE(app.registerOnly());
    const DetachedProcess first = process();
    damageRecord();
    ASSERT_TRUE(app.registerOnly());
    EXPECT_FALSE(first.isRunning());
    const DetachedProcess second = process();

    damageRecord();
    MacRemovalOutcome outcome;
    app.remove([&](auto result) { outcome = result; });
    EXPECT_TRUE(outcome.leftNoFootprint()) << outcome.failure.value_or(MacRemovalFailure()).message;
    EXPECT_FALSE(second.isRunning());
}

TEST_F(Installation, StartsTheServiceOfADamagedRecordAgainAtTheNextLaunch) {
    ASSERT_TRUE(app.registerOnly());
    const DetachedProcess first = process();
    damageRecord();
    ASSERT_TRUE(app.ensureDaemonServiceRunningIfRegistered());
    const DetachedProcess second = process();
    EXPECT_TRUE(second.id == first.id || !first.isRunning());

    // Quit, then a launch that finds the record damaged.
    ASSERT_TRUE(app.stopDaemonService());
    ASSERT_TRUE(waitUntil([&] { return !second.isRunning(); }));
    damageRecord();
    ASSERT_TRUE(app.ensureDaemonServiceRunningIfRegistered());
    EXPECT_TRUE(process().isRunning());
}

/// An earlier installation's job, which a real shell removes with the command that is shown.
struct OtherInstallation : ::testing::Test {
    ~OtherInstallation() override { job.unload(); }

    int runAsTheUserWould(const std::string& command) {
        const std::string tools = shellWord(Files::parent(LAUNCHCTL));
        return ChildProcess::run("/bin/sh", {"-c", "PATH=" + tools + ":$PATH; " + command})
            .value()
            .status;
    }

    TemporaryHome home;
    std::string label{MacOtherDuvidudServiceDetector::legacyCLILabel};
    std::string plist = home.path("Library/LaunchAgents/" + label + ".plist");
    LaunchJob job{label};
    LaunchctlRunner launchctl = MacBundledDaemonLoginService::realLaunchctl(LAUNCHCTL);
};

TEST_F(OtherInstallation, IsShownWithACommandThatRemovesIt) {
    for (const bool hasPropertyList : {true, false}) {
        ASSERT_TRUE(job.load("/bin/sleep", {"sleep", "600"}));
        const DetachedProcess process = job.record().value().process;
        if (hasPropertyList)
            Files::writeAtomically(plist, "");

        const auto conflict = MacOtherDuvidudServiceDetector::detect(home.path(), launchctl);
        ASSERT_TRUE(conflict) << hasPropertyList;
        EXPECT_EQ(runAsTheUserWould(conflict->removalCommand), 0) << conflict->removalCommand;
        EXPECT_FALSE(process.isRunning());
        EXPECT_FALSE(Files::exists(plist));
        EXPECT_EQ(MacOtherDuvidudServiceDetector::detect(home.path(), launchctl), std::nullopt);
        EXPECT_EQ(runAsTheUserWould(conflict->removalCommand), LaunchAgentTool::jobNotLoaded);
    }
}

} // namespace
} // namespace velmor::testing
