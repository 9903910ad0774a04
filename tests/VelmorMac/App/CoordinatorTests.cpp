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

    // The service is started again at once, read as an opening would read it, and not kicked
    // again while the back-off waits for it to come up.
    EXPECT_EQ(agent.calls, "kick");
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

TEST_F(Coordinator, StartsAServiceThatDiesUnderThePairingScreenWhileTheBackOffWaitsForIt) {
    // The launch's kick ends after the first read has found the service, so a back-off runs.
    agent.state = LoginItemStatus::enabled;
    app.runFirstLaunchSideEffectsIfSupportedLocation();
    answer(Reply::Status{});
    EXPECT_EQ(agent.calls, "kick");
    app.startPairing();
    answer(Reply::PairOffer{{.pairingId = "1",
                             .phase = LocalPairPhase::waiting,
                             .expiresAtUnixMs = unixMs(app.now()) + 600'000}});

    // The service dies. The back-off's read stays out until its time-out, while both polls fail
    // twice, and the read that the ended offer asks for joins it.
    scheduler.advance(1s);
    ASSERT_EQ(client.waiting.size(), 3u);
    const auto backoffRead = std::ranges::find_if(
        client.requests.end() - 3, client.requests.end(),
        [](const auto& body) { return holds<LocalRequestBody::Status>(body); });
    ASSERT_NE(backoffRead, client.requests.end());
    std::size_t waitingRead = std::size_t(backoffRead - (client.requests.end() - 3));
    for (const Duration next : {1s, 0s}) {
        for (std::size_t index = client.waiting.size(); index-- > 0;) {
            if (index != waitingRead)
                client.answer(Reply::OutcomeUnknown{}, index);
        }
        waitingRead = 0;
        scheduler.advance(next);
    }
    EXPECT_TRUE(app.pair().phase() ==
                MacPairPhase(MacPairPhase::Ended{"duvidud stopped answering"}));
    ASSERT_EQ(client.waiting.size(), 1u);
    answer(Reply::OutcomeUnknown{});
    EXPECT_EQ(agent.calls, "kick kick");
    EXPECT_EQ(app.route().name(), "pair");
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
