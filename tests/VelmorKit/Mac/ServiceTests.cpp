#include "VelmorKit/Mac/Service/MacSetupModel.h"
#include "VelmorPlatform/LaunchAgentTool.h"
#include "support/MacDoubles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using enum LoginItemStatus;

constexpr const char* identityKey = "mac.update.recordedLaunchedVersion";

TEST(MacAppService, RecoversOnlyAnAgentThatIsStuck) {
    const struct {
        LoginItemStatus state;
        std::deque<std::string> failures;
        std::string calls, error;
    } cases[] = {
        {notRegistered, {}, "register", ""},
        {requiresApproval, {"register"}, "register", "register failed"},
        {enabled, {"register"}, "register unregister register", ""},
        {enabled,
         {"register", "unregister"},
         "register unregister",
         "register failed — and removing the stuck login item also failed: unregister failed"},
        {enabled,
         {"register", "register"},
         "register unregister register",
         "Velmor removed a stuck login item but could not register a new one — it is now off "
         "(register failed). Original failure: register failed"},
    };
    for (const auto& [state, failures, calls, error] : cases) {
        MacServices mac;
        mac.agent.state = state;
        mac.agent.failures = failures;
        std::optional<std::string> reported;
        mac.appService.registerBundledDaemonAsLoginService(
            [&](auto result) { reported = result ? "" : result.error().description; });
        mac.scheduler.runUntilIdle();
        EXPECT_EQ(reported, error);
        EXPECT_EQ(mac.agent.calls, calls);
        EXPECT_EQ(mac.appService.daemonServiceEverEnabled(), error.empty());
    }
}

TEST(MacAppService, AnotherInstallationBlocksRegistration) {
    MacServices mac;
    const std::string home = mac.home.path("it's mine");
    const auto detect = [&](bool isLoaded) {
        return MacOtherDuvidudServiceDetector::detect(home, [=](const auto&) {
            return isLoaded ? SystemResult<>() : std::unexpected(SystemError());
        });
    };
    const std::string legacy(MacOtherDuvidudServiceDetector::legacyCLILabel);
    EXPECT_FALSE(detect(false));
    EXPECT_EQ(detect(true).value().removalCommand, "launchctl bootout gui/$(id -u)/" + legacy);

    Files::writeAtomically(home + "/Library/LaunchAgents/homebrew.mxcl.duvidud.plist", "");
    mac.conflict = detect(true);
    EXPECT_EQ(mac.appService.registerOnly().error().description,
              "another velmord is already installed — brew services stop velmord");
    EXPECT_EQ(mac.agent.calls, "");

    const std::string plist = "/Library/LaunchAgents/" + legacy + ".plist";
    Files::writeAtomically(home + plist, "");
    EXPECT_THAT(detect(false).value().removalCommand,
                EndsWith(" && rm '" + mac.home.path("it'\\''s mine") + plist + "'"));
}

TEST(MacAppService, RegistersTheLoginItemUntilItOnceSucceeds) {
    MacServices mac;
    mac.loginItem.failures = {"register"};
    EXPECT_FALSE(mac.appService.registerMainAppOnFirstRunOnly());
    EXPECT_TRUE(mac.appService.registerMainAppOnFirstRunOnly());
    EXPECT_TRUE(mac.appService.registerMainAppOnFirstRunOnly());
    EXPECT_EQ(mac.loginItem.calls, "register register");
}

TEST(MacBundledDaemonLoginService, ReadsTheToolsExitAndCutsOffARunThatHangs) {
    const TemporaryFolder tools;
    const auto tool = [&](const std::string& name, const std::string& body) {
        const std::string path = tools.path(name);
        Files::writeAtomically(path, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return MacBundledDaemonLoginService::realLaunchctl(path, 100ms);
    };
    // A tool that answers the termination by exiting cleanly hasn't done its work either.
    const std::string hangs = "trap 'kill $!; exit 0' TERM; sleep 600 & wait";
    FakeLoginService item;
    const std::string target = LaunchAgentTool::jobTarget("test.agent");

    const struct {
        std::string body;
        std::string stopError, kickError;
    } cases[] = {
        {"exit 0", "", ""},
        {"exit 3", "", "launchctl kickstart " + target + " exited 3"},
        {"exit 113", "", "launchctl kickstart " + target + " exited 113 (job not loaded)"},
        {"exit 5", "launchctl kill SIGTERM " + target + " exited 5",
         "launchctl kickstart " + target + " exited 5"},
        {hangs, "launchctl kill SIGTERM " + target + " exited 15",
         "launchctl kickstart " + target + " exited 15"},
    };
    int made = 0;
    for (const auto& [body, stopError, kickError] : cases) {
        MacBundledDaemonLoginService agent(item, "test.agent.plist",
                                           tool(std::to_string(++made), body));
        const auto stopped = agent.stopRunning();
        EXPECT_EQ(stopped ? "" : stopped.error().description, stopError) << body;
        const auto kicked = agent.ensureRunning();
        EXPECT_EQ(kicked ? "" : kicked.error().description, kickError) << body;
    }

    const TemporaryFolder home;
    EXPECT_EQ(MacOtherDuvidudServiceDetector::detect(home.path(), tool("print", hangs)),
              std::nullopt);
}

TEST(MacCLILink, TouchesOnlyLinksIntoAnApplicationBundle) {
    using Outcome = MacCLILinkOutcome;
    const TemporaryFolder home;
    const MacCLILink link(home.path(), home.path("V.app/Contents/MacOS/duvidud"));
    const Outcome untouched = Outcome::LeftUntouched{link.path(), "rm " + link.path()};
    EXPECT_TRUE(holds<Outcome::Repaired>(link.repair()));

    const std::pair<std::string, Outcome> cases[] = {
        {"../../V.app/Contents/MacOS/duvidud", Outcome::AlreadyLinked{}},
        {"/Gone.app/Contents/MacOS/duvidud", Outcome::Repaired{}},
        {"/opt/homebrew/bin/duvidud", untouched},
        {"/Folder/Contents/MacOS/duvidud", untouched}};
    for (const auto& [target, outcome] : cases) {
        Files::remove(link.path());
        std::filesystem::create_symlink(target, link.path());
        EXPECT_TRUE(link.repair() == outcome) << target;
        EXPECT_TRUE(link.remove());
        EXPECT_EQ(std::filesystem::is_symlink(link.path()), outcome == untouched) << target;
    }
    Files::writeAtomically(link.path(), "mine");
    EXPECT_TRUE(link.repair() == untouched);
    EXPECT_TRUE(link.remove());
    EXPECT_EQ(Files::read(link.path(), SIZE_MAX), "mine");
}

TEST(MacAppService, RemovalStopsAtTheFirstFailure) {
    MacServices mac;
    mac.defaults.set("kept", true);
    mac.agent.failures = {"uninstall"};
    MacRemovalOutcome outcome;
    mac.appService.remove([&](auto result) { outcome = result; });
    using enum MacRemovalStep;
    EXPECT_EQ(outcome.failure, (MacRemovalFailure{daemonUninstall, "uninstall failed"}));
    EXPECT_THAT(outcome.remaining(), ElementsAre(daemonUninstall, cliLink, clearDefaults));
    EXPECT_TRUE(mac.defaults.boolean("kept"));

    mac.appService.remove([&](auto result) { outcome = result; });
    EXPECT_TRUE(outcome.leftNoFootprint());
    EXPECT_FALSE(mac.defaults.boolean("kept"));
}

TEST(MacAppService, RemovalGoesOnWithoutTheHooksOfARefusingService) {
    MacServices mac;
    mac.hooksRemoval = std::unexpected(MacHooksRemovalError{"not now"});
    MacRemovalOutcome outcome;
    mac.appService.remove([&](auto result) { outcome = result; });
    using enum MacRemovalStep;
    EXPECT_EQ(outcome.failure, (MacRemovalFailure{hooks, "not now"}));
    EXPECT_EQ(outcome.remaining().size(), allRemovalSteps.size());

    // The service still refuses, so a removal that ran the step would fail again.
    mac.appService.removeLeavingHooks([&](auto result) { outcome = result; });
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_THAT(outcome.skipped, ElementsAre(hooks));
    EXPECT_THAT(outcome.completed,
                ElementsAre(loginItem, daemonService, daemonUninstall, cliLink, clearDefaults));
    EXPECT_FALSE(outcome.leftNoFootprint());
    EXPECT_EQ(mac.agent.calls, "unregister uninstall");

    // A later failure names what remains from there, and not the skipped step.
    mac.agent.failures = {"uninstall"};
    mac.appService.removeLeavingHooks([&](auto result) { outcome = result; });
    EXPECT_THAT(outcome.remaining(), ElementsAre(daemonUninstall, cliLink, clearDefaults));
}

TEST(MacLoginService, GivesUpWaitingAfterTheLastPause) {
    MacServices mac;
    mac.agent.state = enabled;
    Task wait;
    bool ended = false;
    mac.agent.waitUntilUnregistered(mac.scheduler, wait, 20, 50ms, [&] { ended = true; });
    mac.scheduler.advance(999ms);
    EXPECT_FALSE(ended);
    mac.scheduler.advance(1ms);
    EXPECT_TRUE(ended);
}

TEST(MacUpdateModel, ReplacesTheServiceOnceAfterAChange) {
    const struct {
        std::string recorded;
        LoginItemStatus state;
        std::string failing, calls, failedStep;
    } cases[] = {
        {"", enabled, "", "", ""},
        {"new", enabled, "", "", ""},
        {"old", enabled, "", "unregister recover register", ""},
        {"old", requiresApproval, "", "recover", ""},
        {"old", enabled, "unregister", "unregister", "quiesce"},
        {"old", enabled, "recover", "unregister recover", "recover"},
        {"old", enabled, "register", "unregister recover register", "restart"},
    };
    for (const auto& [recorded, state, failing, calls, failedStep] : cases) {
        MacServices mac;
        if (!recorded.empty())
            mac.defaults.set(identityKey, recorded);
        mac.agent.state = state;
        mac.agent.failures = {failing};
        for (int launch = 0; launch < 2; ++launch) {
            mac.updateModel.serveMenuOnLaunch({});
            mac.scheduler.runUntilIdle();
        }
        const auto* failed =
            std::get_if<MacServeState::ReplacementFailed>(&mac.updateModel.serveState());
        EXPECT_EQ(failed ? rawValue(failed->failure.step) : "", failedStep);
        EXPECT_EQ(mac.agent.calls, calls);
        EXPECT_EQ(mac.defaults.string(identityKey), failed ? "old" : "new");
    }
}

TEST(MacUpdateModel, WaitsForTheRecoveryWithoutHoldingUpTheApplication) {
    MacServices mac;
    mac.defaults.set(identityKey, "old");
    mac.agent.state = enabled;
    Completion<MacCommandResult> recovering;
    MacUpdateModel model(mac.scheduler,
                         {mac.agent, [&](auto done) { recovering = std::move(done); }, mac,
                          [] { return "new"; }, mac.defaults});
    std::optional<MacServeState> served;
    model.serveMenuOnLaunch([&](auto state) { served = state; });
    mac.scheduler.advance(10s);
    ASSERT_TRUE(recovering);
    EXPECT_FALSE(served);
    EXPECT_EQ(mac.agent.calls, "unregister");

    recovering(MacCommandResult());
    mac.scheduler.runUntilIdle();
    EXPECT_EQ(mac.agent.calls, "unregister register");
    EXPECT_TRUE(served && holds<MacServeState::Serving>(*served));
    EXPECT_EQ(mac.defaults.string(identityKey), "new");
}

TEST(MacUpdateModel, AnnouncesAnUpdateOnlyWithAnUpdater) {
    MacServices mac;
    EXPECT_EQ(mac.updateModel.bannerMessage({"1", "2", true}), std::nullopt);
    mac.updaterStarted = true;
    EXPECT_EQ(mac.updateModel.bannerMessage({"1", "2", true}), "Velmor 2 is available");
    EXPECT_EQ(mac.updateModel.bannerMessage({"1", "2", false}), std::nullopt);
}

TEST(MacSetupModel, LeadsThroughTheChecklist) {
    using namespace MacSetupModel;
    Inputs inputs{.isInApplicationsFolder = true};
    const auto current = [&]() -> std::string {
        const Screen shown = screen(inputs);
        const auto* checklist = std::get_if<Screen::Setup>(&shown);
        if (!checklist)
            return std::string(shown.name());
        return std::ranges::find(checklist->steps, StepState::current, &Step::state)->detail;
    };
    EXPECT_EQ(current(), "duvidud will show in Login Items after");
    inputs.serviceEnabled = true;
    EXPECT_EQ(current(), "starting velmord…");
    inputs.daemonStartTimedOut = true;
    EXPECT_EQ(current(), "duvidud isn't answering");
    inputs.daemonStartFailureMessage = "broken";
    EXPECT_EQ(current(), "duvidud not running — broken");
    inputs.daemonReachable = true;
    EXPECT_EQ(current(), "checked once velmord is running");
    inputs.tamloPresence = TamloPresence::absent;
    EXPECT_TRUE(holds<TamloGuidance::OfficialPage>(
        std::get<Screen::Setup>(screen(inputs)).tamloGuidance.value()));
    EXPECT_TRUE(screen(inputs).needsSetup());
    inputs.tamloPresence = TamloPresence::installed;
    EXPECT_EQ(current(), "ready");
    EXPECT_FALSE(screen(inputs).needsSetup());

    inputs.serviceRequiresApproval = true;
    EXPECT_EQ(current(), "allowInLoginItems");
    inputs.serviceEverEnabledOnce = true;
    EXPECT_EQ(current(), "serviceTurnedOff");
    inputs.isTranslocated = true;
    EXPECT_EQ(current(), "moveToApplications");
}

} // namespace
} // namespace velmor::testing
