#include "CoordinatorFixture.h"

namespace velmor::testing {
namespace {

TEST_F(Coordinator, DoesNothingOutsideApplications) {
    MacRootCoordinator stray = make("/Applications/AppTranslocation/Velmor.app");
    stray.runFirstLaunchSideEffectsIfSupportedLocation();
    stray.approveLoginItemsAndRegister();
    EXPECT_FALSE(scheduler.hasPendingWork());
    EXPECT_FALSE(updaterStarted);

    stray.onMenuOpened();
    answer(Reply::Status{});
    EXPECT_EQ(stray.route().name(), "setup");
}

TEST_F(Coordinator, BacksOffFiveTimesAfterTheLaunchAndAgainAfterAnOpening) {
    agent.state = LoginItemStatus::enabled;
    app.runFirstLaunchSideEffectsIfSupportedLocation();
    answer(Reply::OutcomeUnknown{});
    EXPECT_TRUE(updaterStarted);
    EXPECT_TRUE(appService.cliLinkTargetsThisBundle());
    EXPECT_EQ(loginItem.calls, "register");

    for (const Duration delay : {1s, 2s, 4s, 8s, 15s}) {
        EXPECT_EQ(firstStep(), "starting velmord…");
        scheduler.advance(delay - 1ms);
        EXPECT_TRUE(client.waiting.empty());
        scheduler.advance(1ms);
        answer(Reply::OutcomeUnknown{});
    }
    EXPECT_EQ(firstStep(), "duvidud isn't answering");
    EXPECT_FALSE(scheduler.hasPendingWork());
    EXPECT_EQ(agent.calls, "kick");

    app.onMenuOpened();
    app.onMenuOpened();
    answer(Reply::OutcomeUnknown{});
    EXPECT_EQ(log.count("menu_opened"), 1u);
    EXPECT_EQ(agent.calls, "kick kick");
    scheduler.advance(1s);
    answer(Reply::Status{});
    EXPECT_TRUE(log.contains("route_changed from=setup to=menu reason=backoff"));
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(Coordinator, SaysWhatAServiceThatAnswersWithoutAStatusSaidAndLeavesItRunning) {
    agent.state = LoginItemStatus::enabled;
    app.runFirstLaunchSideEffectsIfSupportedLocation();
    answer(Reply::Refused{.code = ErrorCode::incompatible, .message = "this menu app is too old"});
    EXPECT_EQ(firstStep(), "duvidud refused to report its status: this menu app is too old");

    // It answers, so the back-off ends at its first attempt and the service isn't kicked again.
    scheduler.advance(1s);
    answer(Reply::OutcomeUnknown{.replyRejected = true});
    EXPECT_EQ(firstStep(), "duvidud answered, but its status failed Velmor's checks");
    EXPECT_FALSE(scheduler.hasPendingWork());
    app.onMenuOpened();
    answer(Reply::Refused{});
    EXPECT_EQ(agent.calls, "kick");
    EXPECT_EQ(app.route().name(), "setup");
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(Coordinator, ATapWaitsForTheLaunchAndLeadsToTheMenuOnceTheServiceIsUp) {
    app.runFirstLaunchSideEffectsIfSupportedLocation();
    app.approveLoginItemsAndRegister();
    app.approveLoginItemsAndRegister();
    answer(Reply::OutcomeUnknown{});
    EXPECT_EQ(agent.calls, "register");
    EXPECT_FALSE(app.isRegistering());

    scheduler.advance(1s);
    answer(Reply::Status{});
    EXPECT_EQ(app.route().name(), "menu");
}

TEST_F(Coordinator, ShowsAFailedRegistrationAndAsksForApproval) {
    agent.failures = {"register"};
    app.approveLoginItemsAndRegister();
    scheduler.runUntilIdle();
    EXPECT_EQ(app.serviceRegistrationFailure(), "register failed");
    EXPECT_EQ(log.messages.back(), "service_registration_failed error_domain=test error_code=7 "
                                   "error_description=register failed");

    agent.stateWhenRegistered = LoginItemStatus::requiresApproval;
    app.approveLoginItemsAndRegister();
    scheduler.runUntilIdle();
    EXPECT_EQ(app.serviceRegistrationFailure(), std::nullopt);
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(client.requests.empty());
}

TEST_F(Coordinator, ExpiresAnOffer) {
    const Reply offer = Reply::PairOffer{{.pairingId = "1",
                                          .phase = LocalPairPhase::waiting,
                                          .expiresAtUnixMs = unixMs(app.now()) + 1000}};
    app.startPairing();
    answer(offer);
    app.onMenuClosed();
    scheduler.advance(1s);
    answer(offer);
    answer(offer);
    EXPECT_TRUE(app.pair().phase() == MacPairPhase(MacPairPhase::Ended{"expired"}));
    EXPECT_EQ(app.route().name(), "pair");
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(Coordinator, EndsAnOfferWhoseServiceDiedAndStartsTheServiceAgain) {
    agent.state = LoginItemStatus::enabled;
    const Reply offer = Reply::PairOffer{{.pairingId = "1",
                                          .phase = LocalPairPhase::waiting,
                                          .expiresAtUnixMs = unixMs(app.now()) + 600'000}};
    app.startPairing();
    answer(offer);
    // Both polls ask each second, and neither gets an answer any more.
    scheduler.advance(1s);
    answer(Reply::OutcomeUnknown{});
    answer(Reply::OutcomeUnknown{});
    EXPECT_TRUE(app.pair().isLive());
    scheduler.advance(1s);
    answer(Reply::OutcomeUnknown{});
    answer(Reply::OutcomeUnknown{});
    EXPECT_TRUE(app.pair().phase() ==
                MacPairPhase(MacPairPhase::Ended{"duvidud stopped answering"}));
    EXPECT_EQ(app.route().name(), "pair");

    // The status read that follows finds the service silent and kicks it, as an opening would.
    ASSERT_EQ(client.waiting.size(), 1u);
    EXPECT_TRUE(holds<LocalRequestBody::Status>(client.requests.back()));
    answer(Reply::OutcomeUnknown{});
    EXPECT_EQ(agent.calls, "kick");
    EXPECT_TRUE(log.contains("status_read_failed reason=outcome_unknown source=pairing_lost"));
    scheduler.advance(1s);
    answer(Reply::Status{});
    EXPECT_EQ(app.route().name(), "pair");
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(Coordinator, KeepsTheRevokeScreenUntilTheRevokeSucceeds) {
    const MacPairedDevice device{"a"};
    app.openRevoke(device);
    app.confirmRevoke();
    app.confirmRevoke();
    app.onMenuClosed();
    answer(Reply::Refused{.message = "no"});
    EXPECT_EQ(app.revokeFailureMessage(device), "no");
    EXPECT_EQ(app.revokeFailureMessage({"b"}), std::nullopt);
    EXPECT_EQ(app.route().name(), "revoke");

    app.confirmRevoke();
    answer(Reply::Outcome{});
    EXPECT_EQ(app.route().name(), "menu");
    EXPECT_EQ(client.requests.size(), 3u);
}

TEST_F(Coordinator, InstallsTheMultiplexerOnlyWhenItIsMissing) {
    app.installTamlo();
    app.onMenuOpened();
    answer(Reply::Status{.snapshot = {.tamlo = TamloState{TamloStateValue::Missing{}}}});
    app.installTamlo();
    answer(Reply::Outcome{"update", "started"});
    EXPECT_EQ(app.tamloActionMessage(), "started");
    EXPECT_EQ(client.requests.size(), 2u);
}

TEST_F(Coordinator, QuitsOnlyAfterACompleteRemoval) {
    app.hookInstall().install({"", {{.state = HookInstallState::none}}}, app.menu());
    app.removeVelmor();
    EXPECT_EQ(agent.calls, "");
    answer(Reply::OutcomeUnknown{});

    agent.failures = {"unregister"};
    app.removeVelmor();
    EXPECT_TRUE(app.removalFailure());
    EXPECT_EQ(terminations, 0);

    app.openRemove();
    app.removeVelmor();
    EXPECT_FALSE(app.removalFailure());
    EXPECT_EQ(terminations, 1);
}

TEST_F(Coordinator, RemovesAllButTheHooksOfARefusingServiceAndStaysToSaySo) {
    hooksRemoval = std::unexpected(MacHooksRemovalError{"not now"});
    app.removeVelmor();
    ASSERT_TRUE(app.removalFailure());
    EXPECT_EQ(app.removalFailure()->failure, (MacRemovalFailure{MacRemovalStep::hooks, "not now"}));

    app.removeVelmorLeavingHooks();
    EXPECT_FALSE(app.removalFailure());
    EXPECT_TRUE(app.removedLeavingHooks());
    EXPECT_EQ(agent.calls, "unregister uninstall");
    EXPECT_EQ(terminations, 0);

    // Nothing is left to remove but the hooks, which the service still can't take.
    app.removeVelmor();
    EXPECT_FALSE(app.removalFailure());
    EXPECT_EQ(agent.calls, "unregister uninstall");
}

} // namespace
} // namespace velmor::testing
