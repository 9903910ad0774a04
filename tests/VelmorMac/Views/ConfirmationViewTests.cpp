#include "MacViewTest.h"
#include "MenuFixtures.h"
#include "VelmorMac/Views/MacConfirmations/MacRemoveConfirmationPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRevokeConfirmationPresenter.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "support/View/DisabledChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace velmor::testing {
namespace {

using Step = MacRemovalStep;
using RemoveInputs = MacRemoveConfirmationPresenter::Inputs;
using RevokeInputs = MacRevokeConfirmationPresenter::Inputs;

QVariantMap presenting(QObject& presenter) {
    return {{"presenter", QVariant::fromValue(&presenter)}};
}

struct MacRemoveConfirmationView : ::testing::Test {
    QProperty<RemoveInputs> inputs{RemoveInputs{.pairedDeviceCount = 2}};
    int cancels = 0;
    int confirms = 0;
    MacRemoveConfirmationPresenter presenter{[this] { return inputs.value(); },
                                             {[this] { ++cancels; }, [this] { ++confirms; }}};
    RenderedView view =
        macView("import VelmorMacViews\nMacRemoveConfirmationView {}", presenting(presenter));
};

TEST_F(MacRemoveConfirmationView, ConfirmsOrCancelsTheRemoval) {
    view.save("plain");
    EXPECT_DOUBLE_EQ(view.root()->width(), 340);
    EXPECT_FALSE(view.find("mac.remove.failure")->isVisible());
    EXPECT_FALSE(view.find("mac.remove.blockedByHookInstall")->isVisible());

    view.pressKey(Qt::Key_Tab);
    EXPECT_EQ(view.focusedItem(), view.find("mac.remove.cancel"));
    view.pressKey(Qt::Key_Tab);
    EXPECT_EQ(view.focusedItem(), view.find("mac.remove.confirm"));
    view.pressKey(Qt::Key_Return);
    view.click(*view.find("mac.remove.cancel"));
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(cancels, 1);
}

// What a screen reader reads of the screen, in order: its texts that are shown.
std::vector<std::string> shownTexts(const RenderedView& view) {
    std::vector<std::string> texts;
    for (const AccessibleElement& element : accessibleElements(view))
        if (element.role == QAccessible::StaticText && !element.hidden)
            texts.push_back(element.name);
    return texts;
}

TEST_F(MacRemoveConfirmationView, ReadsEachThingTheRemovalDoesOnceWithoutItsBullets) {
    std::vector<std::string> expected{"Remove Velmor from this Mac",
                                      presenter.bodyCopy().toStdString()};
    for (const QString& effect : MacRemoveConfirmationPresenter::effects())
        expected.push_back(effect.toStdString());
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(shownTexts(view), expected);
    EXPECT_EQ(std::ranges::count(accessibleElements(view), QAccessible::ScrollBar,
                                 &AccessibleElement::role),
              0)
        << "nothing scrolls";
}

TEST_F(MacRemoveConfirmationView, ReadsOnlyTheGroupsThatShow) {
    std::vector<std::string> plain{"group: ", "Remove Velmor from this Mac",
                                   presenter.bodyCopy().toStdString()};
    for (const QString& effect : MacRemoveConfirmationPresenter::effects())
        plain.push_back(effect.toStdString());
    plain.insert(plain.end(), {"button: Cancel", "button: Remove Velmor"});
    EXPECT_EQ(readOut(view), plain);

    inputs = RemoveInputs{.installedHooks = {"Claude"}, .removedLeavingHooks = true};
    view.render();
    EXPECT_EQ(readOut(view), (std::vector<std::string>{
                                 "group: ", "Remove Velmor from this Mac",
                                 "group: ", "Velmor is removed from this Mac",
                                 "Left behind: Velmor's hooks for Claude, in the agents' settings.",
                                 "button: Quit Velmor"}));
}

TEST_F(MacRemoveConfirmationView, ShowsWhereTheRemovalStoppedAndWaitsForHooks) {
    inputs = RemoveInputs{
        .pairedDeviceCount = 1,
        .failure =
            MacRemovalOutcome{
                {Step::hooks, Step::loginItem, Step::daemonService, Step::daemonUninstall},
                MacRemovalFailure{Step::cliLink, "<a href=\"http://velmor.example\">link</a> "
                                                 "is not ours: ~/.local/bin/duvidud points "
                                                 "elsewhere"}},
        .isBlockedByHookInstall = true};
    view.save("failed-and-waiting");
    EXPECT_TRUE(view.find("mac.remove.failure")->isVisible());
    EXPECT_EQ(view.find("mac.remove.failureMessage")->property("text").toString(),
              "CLI link: <a href=\"http://velmor.example\">link</a> is not ours: "
              "~/.local/bin/duvidud points elsewhere");
    EXPECT_EQ(view.find("mac.remove.remainingSteps")->property("text").toString(),
              "Still remaining: CLI link, Velmor's saved settings");
    EXPECT_TRUE(view.find("mac.remove.blockedByHookInstall")->isVisible());

    auto* confirm = view.find("mac.remove.confirm");
    EXPECT_FALSE(confirm->isEnabled());
    view.click(*confirm);
    accessibleOf(confirm)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(confirms, 0);
    view.click(*view.find("mac.remove.cancel"));
    EXPECT_EQ(cancels, 1);
}

TEST_F(MacRemoveConfirmationView, GoesOnWithoutTheHooksAndThenOffersOnlyToQuit) {
    int leaving = 0;
    int quits = 0;
    MacRemoveConfirmationPresenter leavingHooks{
        [this] { return inputs.value(); },
        {.onConfirmLeavingHooks = [&] { ++leaving; }, .onQuit = [&] { ++quits; }}};
    RenderedView shown =
        macView("import VelmorMacViews\nMacRemoveConfirmationView {}", presenting(leavingHooks));
    inputs =
        RemoveInputs{.pairedDeviceCount = 1,
                     .failure = MacRemovalOutcome{{}, MacRemovalFailure{Step::hooks, "not now"}},
                     .installedHooks = {"Claude", "Codex (.codex)"}};
    shown.save("failed-at-hooks");
    auto* withoutHooks = shown.find("mac.remove.withoutHooks");
    ASSERT_TRUE(withoutHooks->isVisible());
    EXPECT_EQ(accessibleOf(withoutHooks)->text(QAccessible::Name), "Remove without the hooks");
    EXPECT_EQ(accessibleOf(withoutHooks)->role(), QAccessible::Button);
    shown.click(*withoutHooks);
    EXPECT_EQ(leaving, 1);

    inputs = RemoveInputs{.installedHooks = {"Claude"}, .removedLeavingHooks = true};
    shown.save("removed-leaving-hooks");
    EXPECT_FALSE(shown.find("mac.remove.confirm")->isVisible());
    EXPECT_FALSE(shown.find("mac.remove.withoutHooks")->isVisible());
    EXPECT_EQ(shown.find("mac.remove.leftBehindNote")->property("text").toString(),
              "Left behind: Velmor's hooks for Claude, in the agents' settings.");
    shown.pressKey(Qt::Key_Tab);
    EXPECT_EQ(shown.focusedItem(), shown.find("mac.remove.quit"));
    shown.pressKey(Qt::Key_Return);
    EXPECT_EQ(quits, 1);
}

TEST_F(MacRemoveConfirmationView, FitsASmallScaledScreenWithItsButtonsInSight) {
    MacRemoveConfirmationPresenter small{[this] { return inputs.value(); },
                                         {.onCancel = [this] { ++cancels; }},
                                         [] { return smallScaledScreenHeight; }};
    RenderedView shown =
        macView("import VelmorMacViews\nMacRemoveConfirmationView {}", presenting(small));
    inputs =
        RemoveInputs{.pairedDeviceCount = 3,
                     .failure = MacRemovalOutcome{{}, MacRemovalFailure{Step::hooks, "not now"}},
                     .isBlockedByHookInstall = true,
                     .installedHooks = {"Claude", "Codex (.codex)"}};
    shown.save("small-screen");
    const double height = MacScreenHeight::maximum(smallScaledScreenHeight);
    EXPECT_DOUBLE_EQ(shown.root()->height(), height);
    QQuickItem* scroll = shown.find("mac.remove.scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    EXPECT_EQ(std::ranges::count(
                  accessibleElements(shown),
                  AccessibleElement{QAccessible::ScrollBar, "Remove Velmor from this Mac", false}),
              1);
    EXPECT_LE(bottomIn(shown, *shown.find("mac.remove.confirm")), height - 16);
    EXPECT_GE(shown.find("mac.remove.blockedByHookInstall")->mapToItem(shown.root(), QPointF()).y(),
              scroll->y() + scroll->height())
        << "the note stays beside the button that it explains";

    // The failure card's own button lies below the fold until Tab reaches it.
    inputs =
        RemoveInputs{.pairedDeviceCount = 3,
                     .failure = MacRemovalOutcome{{}, MacRemovalFailure{Step::hooks, "not now"}},
                     .installedHooks = {"Claude", "Codex (.codex)"}};
    QQuickItem* withoutHooks = shown.find("mac.remove.withoutHooks");
    EXPECT_FALSE(showsWhole(*scroll, *withoutHooks));
    shown.pressKey(Qt::Key_Tab);
    ASSERT_EQ(shown.focusedItem(), withoutHooks);
    EXPECT_TRUE(showsWhole(*scroll, *withoutHooks));
    shown.save("small-screen-without-hooks-focused");
    shown.pressKey(Qt::Key_Tab);
    shown.pressKey(Qt::Key_Space);
    EXPECT_EQ(cancels, 1);
}

struct MacRevokeConfirmationView : ::testing::Test {
    QProperty<RevokeInputs> inputs{RevokeInputs{.device = deviceNamed("")}};
    int cancels = 0;
    int confirms = 0;
    MacRevokeConfirmationPresenter presenter{[this] { return inputs.value(); },
                                             {[this] { ++cancels; }, [this] { ++confirms; }}};
    RenderedView view =
        macView("import VelmorMacViews\nMacRevokeConfirmationView {}", presenting(presenter));
};

TEST_F(MacRevokeConfirmationView, NamesThePhoneAndConfirms) {
    view.save("plain");
    EXPECT_EQ(view.find("line")->property("text").toString(),
              "iPhone · SHA256:AbCdEfGhIjKl… loses access to this Mac immediately.");
    EXPECT_FALSE(view.find("mac.revoke.failureMessage")->isVisible());
    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Tab);
    EXPECT_EQ(view.focusedItem(), view.find("mac.revoke.confirm"));
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(confirms, 1);
}

TEST_F(MacRevokeConfirmationView, ReadsItsFailureOnlyWhileItShows) {
    const std::vector<std::string> plain{
        "group: ", "Revoke this device?",
        "iPhone · SHA256:AbCdEfGhIjKl… loses access to this Mac immediately.", "button: Cancel",
        "button: Revoke"};
    EXPECT_EQ(readOut(view), plain);
    inputs = RevokeInputs{.device = deviceNamed(""), .failureMessage = "outcome unknown"};
    view.render();
    EXPECT_EQ(readOut(view),
              (std::vector<std::string>{
                  "group: ", "Revoke this device?",
                  "iPhone · SHA256:AbCdEfGhIjKl… loses access to this Mac immediately.",
                  "outcome unknown", "button: Cancel", "button: Revoke"}));
    inputs = RevokeInputs{.device = deviceNamed("")};
    view.render();
    EXPECT_EQ(readOut(view), plain) << "once the failure is gone";
}

TEST_F(MacRevokeConfirmationView, WaitsWhileTheRevokeRunsAndShowsItsFailure) {
    inputs = RevokeInputs{.device = deviceNamed("<b>Pocket</b> <img src=\"x.png\">"),
                          .isRevoking = true};
    view.save("revoking");
    EXPECT_EQ(view.find("mac.revoke.confirm")->property("text").toString(), "Revoking…");
    view.click(*view.find("mac.revoke.cancel"));
    view.click(*view.find("mac.revoke.confirm"));
    EXPECT_EQ(cancels + confirms, 0);

    inputs = RevokeInputs{.device = deviceNamed("<b>Pocket</b> <img src=\"x.png\">"),
                          .failureMessage = "outcome unknown"};
    view.save("failed");
    EXPECT_TRUE(view.find("mac.revoke.failureMessage")->isVisible());
    EXPECT_EQ(view.find("mac.revoke.confirm")->property("text").toString(), "Revoke");
    inputs = RevokeInputs{.device = deviceNamed("Pocket"),
                          .failureMessage = "the service refused: device dev-Pocket is not paired "
                                            "with this host any more, or was revoked from "
                                            "another Mac"};
    view.save("failed-long");
    view.click(*view.find("mac.revoke.cancel"));
    EXPECT_EQ(cancels, 1);
}

TEST_F(MacRevokeConfirmationView, FitsASmallScaledScreenWithItsButtonsInSight) {
    MacRevokeConfirmationPresenter small{[this] { return inputs.value(); },
                                         {.onConfirm = [this] { ++confirms; }},
                                         [] { return smallScaledScreenHeight; }};
    RenderedView shown =
        macView("import VelmorMacViews\nMacRevokeConfirmationView {}", presenting(small));
    std::string message;
    for (int sentence = 0; sentence < 12; ++sentence)
        message += "the service refused: device dev-Pocket is not paired with this host. ";
    inputs = RevokeInputs{.device = deviceNamed("Pocket"), .failureMessage = message};
    shown.save("small-screen");
    const double height = MacScreenHeight::maximum(smallScaledScreenHeight);
    EXPECT_DOUBLE_EQ(shown.root()->height(), height);
    QQuickItem* scroll = shown.find("mac.revoke.scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    EXPECT_LE(bottomIn(shown, *shown.find("mac.revoke.confirm")), height - 16);
    shown.pressKey(Qt::Key_Tab);
    shown.pressKey(Qt::Key_Tab);
    shown.pressKey(Qt::Key_Space);
    EXPECT_EQ(confirms, 1);
}

TEST_F(MacRevokeConfirmationView, TellsAssistiveTechnologiesThatItsButtonsWaitForTheRevoke) {
    DisabledChanges changes;
    const std::array buttons{view.find("mac.revoke.cancel"), view.find("mac.revoke.confirm")};
    for (QQuickItem* button : buttons)
        EXPECT_FALSE(accessibleOf(button)->state().disabled) << button->objectName().toStdString();

    inputs = RevokeInputs{.device = deviceNamed(""), .isRevoking = true};
    for (QQuickItem* button : buttons) {
        EXPECT_TRUE(accessibleOf(button)->state().disabled) << button->objectName().toStdString();
        EXPECT_EQ(changes.take(button), 1) << button->objectName().toStdString();
    }
    inputs = RevokeInputs{.device = deviceNamed(""), .failureMessage = "outcome unknown"};
    for (QQuickItem* button : buttons) {
        EXPECT_FALSE(accessibleOf(button)->state().disabled) << button->objectName().toStdString();
        EXPECT_EQ(changes.take(button), 1) << button->objectName().toStdString();
    }
}

} // namespace
} // namespace velmor::testing
