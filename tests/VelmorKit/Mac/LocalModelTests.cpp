#include "VelmorKit/Mac/Local/MacHookInstallController.h"
#include "VelmorKit/Mac/Local/MacMenuBarIconModel.h"
#include "VelmorKit/Mac/Local/MacPairModel.h"
#include "support/Bidi.h"
#include "support/LogCapture.h"
#include "support/MacDoubles.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;
using Reply = LocalControlResult;
using Phase = MacPairModel::Phase;

UsageAccount account(std::string label, std::optional<std::uint32_t> used, bool blocked = false) {
    UsageAccount account{.engine = "claude", .accountId = label, .label = label};
    if (used)
        account.reading = UsageReading{.headlineId = "w", .windows = {{"w", "Week", *used}}};
    if (blocked)
        account.reading->block = UsageBlock{};
    return account;
}

HookRow hook(HookEngine engine, std::string path, HookInstallState state) {
    return {{.engine = engine, .profilePath = path, .state = state, .hookSetVersion = 3}};
}

Reply offer(std::string id, LocalPairPhase phase) {
    return Reply::PairOffer{{.pairingId = id,
                             .phase = phase,
                             .qrPayload = "qr-" + id,
                             .expiresAtUnixMs = 5'500,
                             .deviceId = "device-" + id}};
}

struct LocalModels : ::testing::Test {
    ManualScheduler scheduler;
    ScriptedControlClient client;
    UserDefaults defaults;
    LogCapture log;
    MacMenuModel menu{scheduler, client, defaults};
    MacPairModel pair{scheduler, client};
    MacHookInstallController hooks;
};

TEST_F(LocalModels, RefreshesShareOneReadAndAFailureKeepsTheState) {
    int finished = 0;
    menu.refresh("first", [&] { ++finished; });
    menu.refresh("second", [&] { ++finished; });
    scheduler.runUntilIdle();
    client.answer(Reply::Status{.snapshot = {.usageAccounts = {account("a", 1)}}});
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(menu.daemonReachable());
    EXPECT_EQ(menu.hooksSummaryLine(), "checking…");
    EXPECT_EQ(menu.tamloRowHealthy(), std::nullopt);

    menu.refresh("third");
    scheduler.runUntilIdle();
    client.answer(Reply::Refused{});
    EXPECT_FALSE(menu.daemonReachable());
    EXPECT_EQ(menu.logins().size(), 1u);
    EXPECT_THAT(log.messages, ElementsAre("status_read_succeeded source=first",
                                          "status_read_failed reason=refused source=third"));
}

TEST_F(LocalModels, TellsAServiceThatAnswersWithoutAStatusFromOneThatIsSilent) {
    struct Case {
        Reply reply;
        std::optional<std::string> problem;
        const char* reason;
    };
    const std::vector<Case> cases{
        {Reply::Refused{.code = ErrorCode::incompatible, .message = "this menu app is too old"},
         "duvidud refused to report its status: this menu app is too old", "refused"},
        {Reply::Refused{}, "duvidud refused to report its status", "refused"},
        {Reply::OutcomeUnknown{.replyRejected = true},
         "duvidud answered, but its status failed Velmor's checks", "outcome_unknown"},
        {Reply::Outcome{}, "duvidud answered, but its status failed Velmor's checks",
         "unexpected_response"},
        {Reply::OutcomeUnknown{}, std::nullopt, "outcome_unknown"},
    };
    for (const Case& c : cases) {
        menu.refresh("test");
        scheduler.runUntilIdle();
        client.answer(c.reply);
        EXPECT_FALSE(menu.daemonReachable()) << c.reason;
        EXPECT_EQ(menu.statusProblem(), c.problem) << c.reason;
        EXPECT_EQ(menu.daemonAnswered(), c.problem.has_value()) << c.reason;
        EXPECT_EQ(log.messages.back(),
                  fmt::format("status_read_failed reason={} source=test", c.reason));
    }

    menu.refresh("test");
    scheduler.runUntilIdle();
    client.answer(Reply::Status{});
    EXPECT_TRUE(menu.daemonAnswered());
    EXPECT_EQ(menu.statusProblem(), std::nullopt);
}

TEST_F(LocalModels, ARefreshAfterAChangeWaitsForAReadSentAfterIt) {
    const LocalDevice phone{.deviceId = "d", .fingerprint = "f", .label = "Grace"};
    int finished = 0;
    int changed = 0;
    menu.refresh("open", [&] { ++finished; });
    // The read has not gone out yet, so it will see the change.
    menu.refreshAfterChange("early", [&] { ++changed; });
    scheduler.runUntilIdle();
    menu.refreshAfterChange("revoke", [&] { ++changed; });
    menu.refreshAfterChange("hooks", [&] { ++changed; });
    client.answer(Reply::Status{.devices = {phone}});
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(menu.pairedDevices().size(), 1u);

    menu.refresh("joins", [&] { ++finished; });
    scheduler.runUntilIdle();
    ASSERT_EQ(client.requests.size(), 2u);
    client.answer(Reply::Status{});
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(changed, 3);
    EXPECT_TRUE(menu.pairedDevices().empty());
    EXPECT_THAT(log.messages, ElementsAre("status_read_succeeded source=open",
                                          "status_read_succeeded source=revoke"));
}

TEST_F(LocalModels, LoginsAreOrderedByRoomAndHiddenOnesGetNoRing) {
    menu.apply({.usageAccounts = {account("none", {}), account("b", 200), account("a", 200),
                                  account("high", 900), account("paused", 10, true)}},
               {}, false);
    std::vector<std::string> labels;
    for (const MacLogin& login : menu.logins())
        labels.push_back(login.label);
    EXPECT_THAT(labels, ElementsAre("paused", "high", "a", "b", "none"));

    menu.setShownInMenuBar(false, menu.logins()[1]);
    const MacMenuModel relaunched(scheduler, client, defaults);
    const auto shown = [&](const MacLogin& login) { return relaunched.isShownInMenuBar(login); };
    using MacMenuBarIconModel::Ring;
    EXPECT_THAT(MacMenuBarIconModel::rings(menu.logins(), shown, dateFromUnixMs(2'700'000)),
                ElementsAre(Ring{10, true}, Ring{200}, Ring{200}));
    EXPECT_TRUE(menu.logins()[0].isStale(dateFromUnixMs(2'700'001)));
    EXPECT_TRUE(menu.logins()[0].isStale(dateFromUnixSeconds(2'700.000'5)));
    EXPECT_FALSE(menu.logins()[0].isStale(dateFromUnixSeconds(2'700)));
}

TEST_F(LocalModels, TheAccountDetailListsWindowsAndLivePanes) {
    menu.apply({.panes = {{.title = " ", .ambient = AmbientState::working, .usageAccountId = "a"},
                          {.exit = PaneExit{}, .usageAccountId = "a"},
                          {.usageAccountId = "b"}},
                .usageAccounts = {account("a", 995)}},
               {}, false);
    const auto detail = menu.accountDetail(menu.logins()[0], dateFromUnixMs(3'599'999));
    EXPECT_EQ(detail.windows.at(0).leftPercent, 1);
    EXPECT_EQ(detail.ageCopy, "read 59m ago");
    EXPECT_THAT(detail.agents, ElementsAre(MacAgentRow{"", "Untitled pane", true}));
    EXPECT_EQ(MacMenuModel::compactAgeCopy(UINT64_MAX, scheduler.wallClock()), "read 0s ago");
}

TEST(MacMenuTexts, NameLoginsDevicesAndHookProfiles) {
    MacLogin login{.plan = "pro", .email = "a@b"};
    EXPECT_EQ(login.signInSubline(false), "checking…");
    EXPECT_EQ(login.signInSubline(true), "a@b");
    login.reading = UsageReading{.status = UsageStatus::usageOk};
    EXPECT_EQ(login.signInSubline(false), "a@b · Pro");
    login.reading->status = UsageStatus::usageNeedsAuth;
    EXPECT_EQ(login.signInSubline(true), "not signed in");

    EXPECT_EQ(MacPairedDevice{.fingerprint = "12345678"}.fingerprintHeadTail(), "12345678");
    EXPECT_EQ(MacPairedDevice{.fingerprint = "123456789"}.fingerprintHeadTail(), "1234…6789");
    EXPECT_EQ(MacPairedDevice{.fingerprint = "0123456789abcdef"}.revokeName(),
              "iPhone · SHA256:0123456789ab…");
    // A phone names itself, so its name may turn the Mac's words after it round.
    for (const std::string label : {"Sam\u202E", "\u05D0\u05D1 \u202B", "\u05D0\u05D1 2"}) {
        const std::string name =
            MacPairedDevice{.fingerprint = "0123", .label = label}.revokeName();
        EXPECT_TRUE(readsLeftToRight(name + " loses access", " · SHA256:0123… loses access"))
            << name;
    }

    const TemporaryHome home;
    const std::vector rows{hook(HookEngine::codex, "/zone/codex-alt", HookInstallState::outdated),
                           hook(HookEngine::codex, home.path("a/.codex"), HookInstallState::none),
                           hook(HookEngine::unspecified, "/other", HookInstallState::none),
                           hook(HookEngine::claude, "/claude", HookInstallState::installed)};
    std::vector<std::string> lines;
    for (const MacHookStatusRow& row : MacMenuModel::hookStatusRows(rows))
        lines.push_back(row.label + ": " + row.sub);
    EXPECT_THAT(lines, ElementsAre("Claude: installed v3", "Codex (a/.codex): not installed",
                                   "Codex (codex-alt): needs update"));
    EXPECT_EQ(MacMenuModel::hooksSummaryLine(rows), "1 of 4 installed");
}

TEST_F(LocalModels, APairingIsPolledConfirmedAndStartedAfresh) {
    pair.start();
    client.answer(offer("1", LocalPairPhase::waiting));
    scheduler.advance(5s);
    EXPECT_EQ(client.waiting.size(), 1u) << "polls must not overlap";
    client.answer(offer("1", LocalPairPhase::confirm));
    EXPECT_EQ(pair.qrPayload(), "");
    EXPECT_EQ(pair.pairedDeviceId(), "") << "only a paired offer names the device";

    pair.confirm();
    client.answer(Reply::OutcomeUnknown{});
    EXPECT_EQ(pair.confirmRefusalMessage(), "outcome unknown");

    scheduler.advance(1s);
    pair.confirm();
    client.answer(offer("1", LocalPairPhase::paired), 1);
    client.answer(offer("1", LocalPairPhase::confirm));
    EXPECT_TRUE(holds<Phase::Paired>(pair.phase()));
    EXPECT_EQ(pair.confirmRefusalMessage(), std::nullopt);
    EXPECT_FALSE(scheduler.hasPendingWork());
    EXPECT_EQ(pair.pairedDeviceId(), "device-1");

    pair.start();
    EXPECT_TRUE(holds<Phase::Idle>(pair.phase()));
    EXPECT_EQ(pair.pairedDeviceId(), "device-1") << "kept until an offer replaces it";
}

TEST_F(LocalModels, ALateReplyNeverRevivesOrReplacesAnOffer) {
    pair.start();
    client.answer(offer("1", LocalPairPhase::waiting));
    scheduler.advance(1s);
    pair.expire(dateFromUnixMs(5'499));
    EXPECT_TRUE(pair.isLive());
    pair.expire(dateFromUnixMs(5'500));
    client.answer(offer("1", LocalPairPhase::waiting));
    EXPECT_TRUE(pair.phase() == Phase(Phase::Ended{"expired"}));

    pair.start();
    client.answer(offer("2", LocalPairPhase::waiting));
    scheduler.advance(1s);
    pair.cancel();
    pair.start();
    client.answer(offer("3", LocalPairPhase::waiting), 2);
    client.answer(offer("2", LocalPairPhase::waiting));
    client.answer(offer("2", LocalPairPhase::ended));
    EXPECT_EQ(pair.qrPayload(), "qr-3");

    pair.cancel();
    client.answer(Reply::OutcomeUnknown{});
    EXPECT_TRUE(pair.phase() == Phase(Phase::Ended{}));
}

TEST_F(LocalModels, AnOfferEndsWhenTheServiceRefusesItOrStopsAnsweringForIt) {
    int lost = 0;
    pair.onServiceLost = [&] { ++lost; };
    pair.start();
    client.answer(offer("1", LocalPairPhase::waiting));
    // A failure between offers doesn't count towards the run.
    for (int failed = 1; failed < MacPairModel::failedPollsBeforeEnding; ++failed) {
        scheduler.advance(1s);
        client.answer(Reply::OutcomeUnknown{});
    }
    scheduler.advance(1s);
    client.answer(offer("1", LocalPairPhase::waiting));
    for (int failed = 1; failed < MacPairModel::failedPollsBeforeEnding; ++failed) {
        scheduler.advance(1s);
        client.answer(Reply::OutcomeUnknown{.replyRejected = failed % 2 == 0});
    }
    EXPECT_TRUE(pair.isLive());
    EXPECT_EQ(lost, 0);
    scheduler.advance(1s);
    client.answer(Reply::OutcomeUnknown{});
    EXPECT_TRUE(pair.phase() == Phase(Phase::Ended{"duvidud stopped answering"}));
    EXPECT_EQ(pair.qrPayload(), "");
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(scheduler.hasPendingWork());

    pair.start();
    client.answer(offer("2", LocalPairPhase::confirm));
    scheduler.advance(1s);
    client.answer(Reply::Refused{.code = ErrorCode::notFound, .message = "no such pairing"});
    EXPECT_TRUE(pair.phase() == Phase(Phase::Ended{"no such pairing"}));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(LocalModels, InstallingAllHooksStopsAtTheFirstFailure) {
    const MacHookStatusRow a("", hook(HookEngine::claude, "/a", HookInstallState::none));
    const MacHookStatusRow b("", hook(HookEngine::claude, "/b", HookInstallState::outdated));
    const MacHookStatusRow c("", hook(HookEngine::codex, "/c", HookInstallState::none));
    hooks.installAll({a, a, b, c}, menu);
    hooks.install(c, menu);
    client.answer(Reply::Outcome{});
    client.answer(Reply::Refused{.message = "no"});
    scheduler.runUntilIdle();
    EXPECT_TRUE(hooks.isDone(a.id()));
    client.answer(Reply::Status{});
    EXPECT_EQ(client.requests.size(), 3u);
    EXPECT_EQ(hooks.error("claude:/b"), "no");
    EXPECT_FALSE(hooks.hasActivity());

    hooks.install(b, menu);
    EXPECT_EQ(hooks.error(b.id()), std::nullopt);
    client.answer(Reply::Outcome{});
    scheduler.runUntilIdle();
    EXPECT_TRUE(hooks.hasActivity());
    client.answer(Reply::Status{});
    EXPECT_FALSE(hooks.hasActivity());
}

} // namespace
} // namespace velmor::testing
