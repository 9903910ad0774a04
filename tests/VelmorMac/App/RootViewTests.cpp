#include "CoordinatorFixture.h"
#include "VelmorMac/App/Root/MacRootView.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

UsageAccount account(std::string id, std::uint32_t usedPermille) {
    return {.engine = "claude",
            .accountId = std::move(id),
            .label = "work",
            .reading = UsageReading{.status = UsageStatus::usageOk,
                                    .readAtUnixMs = 1'800'000'000'000,
                                    .headlineId = "week",
                                    .windows = {{.id = "week", .usedPermille = usedPermille}}}};
}

struct RootView : Coordinator {
    /// Answers the status read of an opening.
    void open(Reply::Status status = {}) {
        view.openSignal("onAppear");
        answer(std::move(status));
    }

    std::vector<std::string> revealed;
    MacRootView view{scheduler, app, "/Applications/Velmor.app",
                     [this](const std::string& path) { revealed.push_back(path); }};
};

TEST_F(RootView, AnOpeningThatSignalsTwiceRefreshesOnce) {
    view.openSignal("onAppear");
    view.openSignal("occlusionVisible");
    EXPECT_TRUE(client.requests.empty());
    answer(Reply::Status{});
    scheduler.runUntilIdle();
    EXPECT_EQ(client.requests.size(), 1u);
    EXPECT_THAT(log.messages,
                ::testing::IsSupersetOf({"menu_open_signal source=onAppear",
                                         "menu_open_signal source=occlusionVisible"}));
    EXPECT_EQ(log.count("menu_opened"), 1u);
    EXPECT_EQ(view.screen(), "menu");
}

TEST_F(RootView, OpensAndLeavesTheAccountWithoutALogLine) {
    open({.snapshot = {.usageAccounts = {account("a", 100)}}});
    const MacLogin copy = app.menu().logins().at(0);
    view.menuActions().onOpenAccount(copy);
    EXPECT_EQ(view.screen(), "account");
    EXPECT_FALSE(log.contains("to=account"));

    view.accountActions(copy).onToggleMenuBar(false);
    EXPECT_FALSE(app.menu().isShownInMenuBar(copy));
    view.accountActions(copy).onBack();
    EXPECT_EQ(view.screen(), "menu");
}

TEST_F(RootView, OpensAndLeavesTheRevokeScreenWithTheSameReason) {
    open({.devices = {{.deviceId = "a"}, {.deviceId = "b"}}});
    const MacPairedDevice a = app.menu().pairedDevices().at(0);
    const MacPairedDevice b = app.menu().pairedDevices().at(1);
    view.menuActions().onRevoke(a);
    view.revokeActions().onConfirm();
    EXPECT_TRUE(view.isRevoking(a));
    EXPECT_FALSE(view.isRevoking(b));
    answer(Reply::Refused{.message = "no"});
    EXPECT_EQ(app.revokeFailureMessage(a), "no");

    view.menuActions().onRevoke(b);
    EXPECT_EQ(app.revokeFailureMessage(a), std::nullopt);
    view.revokeActions().onCancel();
    EXPECT_THAT(log.messages,
                ::testing::IsSupersetOf({"route_changed from=menu to=revoke reason=revoke",
                                         "route_changed from=revoke to=menu reason=revoke"}));
}

TEST_F(RootView, WidensItsCornersWhileAnOfferWaits) {
    EXPECT_EQ(view.containerRadius(), 16);
    view.menuActions().onPair();
    EXPECT_EQ(view.containerRadius(), 16);
    answer(Reply::PairOffer{{.pairingId = "1",
                             .phase = LocalPairPhase::waiting,
                             .expiresAtUnixMs = unixMs(app.now()) + 60'000}});
    EXPECT_EQ(view.screen(), "pair");
    EXPECT_EQ(view.containerRadius(), 18);

    view.pairActions().onBack();
    EXPECT_EQ(view.containerRadius(), 16);
    EXPECT_TRUE(holds<MacPairPhase::Waiting>(app.pair().phase()));
    const std::size_t sent = client.requests.size();
    scheduler.advance(1s);
    // Only the pairing model's own poll goes on.
    EXPECT_EQ(client.requests.size(), sent + 1);
}

TEST_F(RootView, CancelsAnOfferAndReturnsToTheMenuAtOnce) {
    view.menuActions().onPair();
    answer(Reply::PairOffer{{.pairingId = "1", .phase = LocalPairPhase::waiting}});
    view.pairActions().onCancel();
    EXPECT_EQ(view.screen(), "menu");
    scheduler.runUntilIdle();
    EXPECT_TRUE(holds<LocalRequestBody::PairCancel>(client.requests.back()));
}

/// Only a return from a pairing that the service called done names a new phone, and only to the
/// one menu that follows it.
TEST_F(RootView, NamesThePhoneThatThePairingAddedToTheMenuThatFollows) {
    view.menuActions().onPair();
    answer(Reply::PairOffer{{.pairingId = "1", .phase = LocalPairPhase::waiting}});
    view.pairActions().onBack();
    EXPECT_EQ(view.takeNewPhone(), std::nullopt) << "an offer left waiting added nothing";

    view.menuActions().onPair();
    answer(Reply::PairOffer{{.pairingId = "2", .phase = LocalPairPhase::waiting}});
    app.pair().refreshOnce();
    scheduler.runUntilIdle();
    answer(Reply::PairOffer{{.pairingId = "2",
                             .phase = LocalPairPhase::paired,
                             .deviceId = "d2",
                             .deviceLabel = "Ana's iPhone"}});
    ASSERT_TRUE(holds<MacPairPhase::Paired>(app.pair().phase()));
    view.pairActions().onBack();
    EXPECT_EQ(view.screen(), "menu");
    EXPECT_EQ(view.takeNewPhone(), (MacNewPhone{"d2", "Ana's iPhone"}));
    EXPECT_EQ(view.takeNewPhone(), std::nullopt);

    view.menuActions().onPair();
    answer(Reply::PairOffer{{.pairingId = "3", .phase = LocalPairPhase::waiting}});
    view.pairActions().onCancel();
    EXPECT_EQ(view.takeNewPhone(), std::nullopt);
}

TEST_F(RootView, GivesNoBannerOrFailureWithoutTheirInputs) {
    EXPECT_EQ(view.updateBanner(), std::nullopt);
    EXPECT_EQ(view.replacementFailure(), std::nullopt);
    view.menuActions().onDismissReplacementFailure();
    EXPECT_TRUE(app.replacementFailureDismissed());
}

TEST_F(RootView, LeadsTheSetupScreenToItsActions) {
    view.setupActions().onShowInFinder();
    EXPECT_THAT(revealed, ::testing::ElementsAre("/Applications/Velmor.app"));

    view.setupActions().onOpenLoginItemsSettings();
    scheduler.runUntilIdle();
    EXPECT_EQ(agent.calls, "register");
    EXPECT_TRUE(app.isRegistering());
}

TEST_F(RootView, ClearsAnOldRemovalFailureWhenTheRemoveScreenOpens) {
    agent.failures = {"unregister"};
    view.removeActions().onConfirm();
    scheduler.runUntilIdle();
    ASSERT_TRUE(app.removalFailure());
    view.menuActions().onOpenRemove();
    EXPECT_FALSE(app.removalFailure());
    EXPECT_TRUE(log.contains("route_changed from=setup to=remove reason=remove"));
    view.removeActions().onCancel();
    EXPECT_EQ(view.screen(), "menu");
}

TEST_F(RootView, NamesTheInstalledHooksThatARemovalWithoutThemLeaves) {
    const auto profile = [](HookEngine engine, std::string path, HookInstallState state) {
        return HookProfile{.engine = engine, .profilePath = std::move(path), .state = state};
    };
    open({.snapshot = {.hooks = HookStatus{
                           {profile(HookEngine::claude, "/a/.claude", HookInstallState::installed),
                            profile(HookEngine::codex, "/a/.codex", HookInstallState::none),
                            profile(HookEngine::codex, "/b/codex", HookInstallState::outdated)}}}});
    EXPECT_THAT(view.installedHooks(), ::testing::ElementsAre("Claude", "Codex"));

    hooksRemoval = std::unexpected(MacHooksRemovalError{"not now"});
    view.removeActions().onConfirm();
    view.removeActions().onConfirmLeavingHooks();
    EXPECT_TRUE(app.removedLeavingHooks());
    view.removeActions().onQuit();
    EXPECT_EQ(terminations, 1);
}

TEST_F(RootView, EscapeLeadsBackFromEveryScreenBelowTheMenu) {
    open({.snapshot = {.usageAccounts = {account("a", 100)}}, .devices = {{.deviceId = "a"}}});
    const MacLogin login = app.menu().logins().at(0);
    const MacPairedDevice phone = app.menu().pairedDevices().at(0);
    ASSERT_EQ(view.screen(), "menu");
    EXPECT_FALSE(view.escape()) << "the menu leaves closing to the popover";

    for (const MacRoute& route :
         std::vector<MacRoute>{MacRoute::Account{login}, MacRoute::Settings{}, MacRoute::Remove{},
                               MacRoute::Revoke{phone}}) {
        app.setRoute(route);
        EXPECT_TRUE(view.escape()) << route.name();
        EXPECT_EQ(view.screen(), "menu") << route.name();
    }
    EXPECT_TRUE(log.contains("route_changed from=revoke to=menu reason=revoke"));

    app.setRoute(MacRoute::Setup{});
    EXPECT_FALSE(view.escape()) << "nothing leads back from the checklist";
    EXPECT_EQ(view.screen(), "setup");
}

TEST_F(RootView, EscapeLeavesAnOfferAsBackDoes) {
    view.menuActions().onPair();
    answer(Reply::PairOffer{{.pairingId = "1", .phase = LocalPairPhase::waiting}});
    ASSERT_EQ(view.screen(), "pair");
    EXPECT_TRUE(view.escape());
    EXPECT_EQ(view.screen(), "menu");
    scheduler.runUntilIdle();
    EXPECT_TRUE(holds<MacPairPhase::Waiting>(app.pair().phase()));
    for (const LocalRequestBody& request : client.requests)
        EXPECT_FALSE(holds<LocalRequestBody::PairCancel>(request));
}

TEST_F(RootView, EscapeWaitsForARevokeOrARemovalThatRuns) {
    open({.devices = {{.deviceId = "a"}}});
    const MacPairedDevice phone = app.menu().pairedDevices().at(0);
    view.menuActions().onRevoke(phone);
    view.revokeActions().onConfirm();
    ASSERT_TRUE(view.isRevoking(phone));
    EXPECT_TRUE(view.escape());
    EXPECT_EQ(view.screen(), "revoke");
    answer(Reply::Refused{.message = "no"});
    EXPECT_TRUE(view.escape());
    EXPECT_EQ(view.screen(), "menu");

    view.menuActions().onOpenRemove();
    holdsHooksRemoval = true;
    view.removeActions().onConfirm();
    scheduler.runUntilIdle();
    ASSERT_TRUE(app.isRemoving());
    EXPECT_TRUE(view.escape());
    EXPECT_EQ(view.screen(), "remove");

    // After a removal that had to leave the hooks, the screen offers only to quit.
    heldHooksRemoval(std::unexpected(MacHooksRemovalError{"not now"}));
    scheduler.runUntilIdle();
    ASSERT_TRUE(app.removalFailure());
    holdsHooksRemoval = false;
    view.removeActions().onConfirmLeavingHooks();
    scheduler.runUntilIdle();
    ASSERT_TRUE(app.removedLeavingHooks());
    EXPECT_FALSE(view.escape());
    EXPECT_EQ(terminations, 0);
}

} // namespace
} // namespace velmor::testing
