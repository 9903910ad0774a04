#include "MenuFixtures.h"
#include "VelmorMac/Views/MacConfirmations/MacRemoveConfirmationPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRevokeConfirmationPresenter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Step = MacRemovalStep;
using RemoveInputs = MacRemoveConfirmationPresenter::Inputs;
using RevokeInputs = MacRevokeConfirmationPresenter::Inputs;

TEST(MacRemoveConfirmationPresenter, CountsThePhonesThatTheRemovalUnpairs) {
    const QString sentence =
        "This removes Velmor's hooks, login items, and daemon state from this Mac";
    EXPECT_EQ(MacRemoveConfirmationPresenter::bodyCopy(0), sentence + ".");
    EXPECT_EQ(MacRemoveConfirmationPresenter::bodyCopy(1),
              sentence + ", and unpairs all 1 paired device.");
    EXPECT_EQ(MacRemoveConfirmationPresenter::bodyCopy(2),
              sentence + ", and unpairs all 2 paired devices.");
    EXPECT_EQ(MacRemoveConfirmationPresenter::bodyCopy(9'223'372'036'854'775'807),
              sentence + ", and unpairs all 9223372036854775807 paired devices.");
    EXPECT_EQ(MacRemoveConfirmationPresenter::effects().last(), "Unpairs every paired iPhone");
}

TEST(MacRemoveConfirmationPresenter, NamesTheFailedStepAndWhatRemains) {
    const MacRemovalOutcome atLink{
        {Step::hooks, Step::loginItem, Step::daemonService, Step::daemonUninstall},
        MacRemovalFailure{Step::cliLink, "<b>busy</b> %2"}};
    EXPECT_EQ(MacRemoveConfirmationPresenter::failureMessage(*atLink.failure),
              "CLI link: <b>busy</b> %2");
    EXPECT_EQ(MacRemoveConfirmationPresenter::remainingSteps(atLink),
              "Still remaining: CLI link, Velmor's saved settings");
    const MacRemovalOutcome atHooks{{}, MacRemovalFailure{Step::hooks, ""}};
    EXPECT_EQ(MacRemoveConfirmationPresenter::failureMessage(*atHooks.failure), "Hooks: ");
    EXPECT_EQ(MacRemoveConfirmationPresenter::remainingSteps(atHooks),
              "Still remaining: Hooks, Velmor's login item, duvidud login service, duvidud "
              "uninstall, CLI link, Velmor's saved settings");
}

TEST(MacRemoveConfirmationPresenter, FollowsItsInputsAndWaitsForAHookInstall) {
    QProperty<RemoveInputs> inputs{RemoveInputs{.pairedDeviceCount = 1}};
    int cancels = 0;
    int confirms = 0;
    MacRemoveConfirmationPresenter screen([&] { return inputs.value(); },
                                          {[&] { ++cancels; }, [&] { ++confirms; }});
    EXPECT_FALSE(screen.hasFailure());
    QSignalSpy changes(&screen, &MacRemoveConfirmationPresenter::changed);

    // An outcome without a failure shows no card.
    inputs = RemoveInputs{.failure = MacRemovalOutcome{{Step::hooks}, std::nullopt}};
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(screen.hasFailure());
    inputs = RemoveInputs{.failure = MacRemovalOutcome{{}, MacRemovalFailure{Step::hooks, "no"}},
                          .isBlockedByHookInstall = true};
    EXPECT_TRUE(screen.hasFailure());
    EXPECT_EQ(screen.failureMessage(), "Hooks: no");
    EXPECT_TRUE(screen.isBlockedByHookInstall());

    screen.confirm();
    screen.cancel();
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(cancels, 1);
    inputs = RemoveInputs{};
    screen.confirm();
    EXPECT_EQ(confirms, 1);
}

TEST(MacRemoveConfirmationPresenter, OffersToGoOnWithoutTheHooksAndSaysWhatStays) {
    QProperty<RemoveInputs> inputs{
        RemoveInputs{.failure = MacRemovalOutcome{{}, MacRemovalFailure{Step::hooks, "not now"}},
                     .installedHooks = {"Claude", "Codex (.codex)"}}};
    int leaving = 0;
    int quits = 0;
    MacRemoveConfirmationPresenter screen(
        [&] { return inputs.value(); },
        {.onConfirmLeavingHooks = [&] { ++leaving; }, .onQuit = [&] { ++quits; }});
    EXPECT_EQ(screen.withoutHooksNote(), "You can remove the rest. That leaves Velmor's hooks for "
                                         "Claude, Codex (.codex) in the agents' settings.");
    screen.quit();
    screen.confirmLeavingHooks();
    EXPECT_EQ(leaving, 1);
    EXPECT_EQ(quits, 0);

    // A later step's failure is no reason to leave the hooks.
    inputs = RemoveInputs{
        .failure = MacRemovalOutcome{{Step::hooks}, MacRemovalFailure{Step::loginItem, "no"}}};
    EXPECT_EQ(screen.withoutHooksNote(), "");
    screen.confirmLeavingHooks();
    EXPECT_EQ(leaving, 1);

    inputs = RemoveInputs{.removedLeavingHooks = true};
    EXPECT_TRUE(screen.isRemoved());
    EXPECT_EQ(screen.leftBehindNote(),
              "Left behind: Velmor's hooks, wherever duvidud installed them, in the agents' "
              "settings.");
    screen.quit();
    EXPECT_EQ(quits, 1);
}

TEST(MacRevokeConfirmationPresenter, NamesThePhoneByItsLabelAndFingerprint) {
    MacPairedDevice device = deviceNamed("");
    EXPECT_EQ(MacRevokeConfirmationPresenter::line(device),
              "iPhone · SHA256:AbCdEfGhIjKl… loses access to this Mac immediately.");
    device.label = "<img src=\"http://velmor.example/x.png\"> %1";
    device.fingerprint = "short";
    EXPECT_EQ(MacRevokeConfirmationPresenter::line(device),
              "<img src=\"http://velmor.example/x.png\"> %1 · SHA256:short… loses access to this "
              "Mac immediately.");
}

TEST(MacRevokeConfirmationPresenter, RefusesBothButtonsWhileTheRevokeRuns) {
    QProperty<RevokeInputs> inputs{RevokeInputs{.device = deviceNamed("Pocket")}};
    int cancels = 0;
    int confirms = 0;
    MacRevokeConfirmationPresenter screen([&] { return inputs.value(); },
                                          {[&] { ++cancels; }, [&] { ++confirms; }});
    EXPECT_EQ(screen.confirmTitle(), "Revoke");
    EXPECT_FALSE(screen.hasFailure());

    inputs = RevokeInputs{.device = deviceNamed("Pocket"), .isRevoking = true};
    EXPECT_EQ(screen.confirmTitle(), "Revoking…");
    screen.confirm();
    screen.cancel();
    EXPECT_EQ(confirms + cancels, 0);

    inputs = RevokeInputs{.device = deviceNamed("Pocket"), .failureMessage = "outcome unknown"};
    EXPECT_TRUE(screen.hasFailure());
    EXPECT_EQ(screen.failureMessage(), "outcome unknown");
    screen.confirm();
    screen.cancel();
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 1);
}

} // namespace
} // namespace velmor::testing
