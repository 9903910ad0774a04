#include "MacViewTest.h"
#include "SetupFixtures.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacSetupView/MacSetupPresenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using namespace MacSetupModel;

constexpr const char* setupView = R"(
    import QtQuick
    import VelmorMacViews
    Rectangle {
        required property MacSetupPresenter presenter
        implicitWidth: screen.implicitWidth
        implicitHeight: screen.implicitHeight
        color: MacBoardRawColor.popover
        MacSetupView { id: screen; presenter: parent.presenter }
    })";

/// Every item below the root, by the scene's tree, which holds a repeater's items too.
std::vector<QQuickItem*> itemsBelow(QQuickItem* root) {
    std::vector<QQuickItem*> items;
    std::vector<QQuickItem*> pending{root};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        for (QQuickItem* child : item->childItems()) {
            items.push_back(child);
            pending.push_back(child);
        }
    }
    return items;
}

/// The one item of that identifier that shows; other sections keep theirs hidden.
QQuickItem* shown(RenderedView& view, const QString& identifier) {
    QQuickItem* found = nullptr;
    for (QQuickItem* item : itemsBelow(view.root()))
        if (item->objectName() == identifier && item->isVisible()) {
            EXPECT_EQ(found, nullptr) << "twice: " << identifier.toStdString();
            found = item;
        }
    return found;
}

/// What assistive technologies read for the item that shows with that identifier.
std::string spokenName(RenderedView& view, const QString& identifier) {
    QQuickItem* item = shown(view, identifier);
    QAccessibleInterface* element = item ? accessibleOf(item) : nullptr;
    return element ? element->text(QAccessible::Name).toStdString() : "(nothing)";
}

/// The setup screen over inputs that a test changes as the root view would.
struct SetupScreen : ::testing::Test {
    RenderedView show(Screen screen) {
        MacSetupInputs shown = inputs.value();
        shown.screen = std::move(screen);
        inputs = shown;
        return macView(setupView, {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    }

    void change(const std::function<void(MacSetupInputs&)>& edit) {
        MacSetupInputs changed = inputs.value();
        edit(changed);
        inputs = changed;
    }

    std::vector<std::string> tabThrough(RenderedView& view, int tabs) {
        std::vector<std::string> names;
        for (int tab = 0; tab < tabs; ++tab) {
            view.pressKey(Qt::Key_Tab);
            QQuickItem* focused = view.focusedItem();
            names.push_back(focused ? focused->property("accessibleName").toString().toStdString()
                                    : "");
        }
        return names;
    }

    int visibleRules(RenderedView& view) {
        int count = 0;
        for (QQuickItem* item : itemsBelow(view.root()))
            if (QString(item->metaObject()->className()).startsWith("MacBoardRule") &&
                item->isVisible())
                ++count;
        return count;
    }

    QProperty<MacSetupInputs> inputs{MacSetupInputs{.hostName = "studio.local"}};
    std::vector<std::string> calls;
    MacSetupPresenter presenter{[this] { return inputs.value(); },
                                {.onOpenLoginItemsSettings = [this] { calls.push_back("allow"); },
                                 .onShowInFinder = [this] { calls.push_back("finder"); },
                                 .onInstallTamlo = [this] { calls.push_back("tamlo"); },
                                 .onPair = [this] { calls.push_back("pair"); },
                                 .onGet = [this] { calls.push_back("get"); }}};
};

TEST_F(SetupScreen, AsksToMoveTheApplicationFirst) {
    RenderedView view = show(Screen::MoveToApplications{});
    view.save("move-to-applications");
    EXPECT_EQ(tabThrough(view, 1), std::vector<std::string>{"Show Velmor in Finder"});
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(calls, std::vector<std::string>{"finder"});
    EXPECT_NE(shown(view, "mac.setup.statusChip"), nullptr);
}

TEST_F(SetupScreen, WaitsForLoginItemsAndMirrorsARegistration) {
    RenderedView view = show(Screen::AllowInLoginItems{});
    view.save("allow-in-login-items");
    EXPECT_EQ(spokenName(view, "mac.setup.step.1"),
              "Step 1, Run in the background, waiting for your approval in Login Items, current");
    EXPECT_NE(shown(view, "mac.setup.step.2"), nullptr);
    EXPECT_EQ(view.findAll("mac.setup.openLoginItems").size(), 1u) << "not a hidden second one";
    view.click(*shown(view, "mac.setup.openLoginItems"));
    EXPECT_EQ(calls, std::vector<std::string>{"allow"});

    change([](MacSetupInputs& shown) {
        shown.isRegistering = true;
        shown.serviceRegistrationFailure =
            "The operation couldn't be completed because the service's launch agent is missing "
            "from the bundle";
    });
    view.save("allow-registering-failed");
    QQuickItem* button = shown(view, "mac.setup.openLoginItems");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("accessibleName"), "Allowing…");
    view.click(*button);
    EXPECT_EQ(calls.size(), 1u) << "disabled while registering";
    QQuickItem* failure = shown(view, "mac.setup.serviceRegistrationFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->property("truncated").toBool()) << "one line";
}

TEST_F(SetupScreen, ShowsNothingForAServiceThatWasTurnedOff) {
    RenderedView view = show(Screen::ServiceTurnedOff{});
    view.save("service-turned-off");
    EXPECT_EQ(view.root()->size(), QSizeF(340, 32));
    EXPECT_EQ(tabThrough(view, 1), std::vector<std::string>{""});
}

TEST_F(SetupScreen, OffersEachCurrentStepsActionInTheChecklist) {
    RenderedView view = show(screen({.isInApplicationsFolder = true}));
    view.save("setup-allow");
    EXPECT_EQ(tabThrough(view, 1), std::vector<std::string>{"Allow velmord in the background"});
    EXPECT_EQ(visibleRules(view), 2) << "none after the last step";

    change([](MacSetupInputs& shown) {
        shown.screen = screen({.isInApplicationsFolder = true,
                               .serviceEnabled = true,
                               .daemonStartFailureMessage = "exec format error"});
    });
    view.save("setup-not-running");
    EXPECT_EQ(shown(view, "mac.setup.openLoginItems"), nullptr);

    // A service that answers without its status gets its reason shown whole.
    change([](MacSetupInputs& shown) {
        shown.screen = screen({.isInApplicationsFolder = true,
                               .serviceEnabled = true,
                               .daemonAnswerProblem = "duvidud refused to report its status: this "
                                                      "menu app is too old for duvidud 9.0; "
                                                      "update Velmor to 9.0 or later"});
    });
    view.save("setup-status-refused");
    QQuickItem* step = shown(view, "mac.setup.step.1");
    ASSERT_NE(step, nullptr);
    EXPECT_GT(step->height(), 60) << "the reason takes several lines";
    EXPECT_EQ(spokenName(view, "mac.setup.step.1"),
              "Step 1, Run in the background, duvidud refused to report its status: this menu app "
              "is too old for duvidud 9.0; update Velmor to 9.0 or later, current");

    change([](MacSetupInputs& shown) {
        shown.screen = screen(reachableService(TamloPresence::absent));
        shown.tamloActionMessage = "outcome unknown";
    });
    view.save("setup-install-tamlo");
    EXPECT_EQ(spokenName(view, "mac.setup.step.2"),
              "Step 2, Install Tamlo, not found on this Mac, current");
    EXPECT_EQ(tabThrough(view, 2),
              (std::vector<std::string>{"Copy brew install tamlo", "Install Tamlo"}));
    view.save("setup-install-tamlo-focus");
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(calls, std::vector<std::string>{"tamlo"});
    view.pressKey(Qt::Key_Backtab);
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "brew install tamlo");
    EXPECT_EQ(spokenName(view, "mac.setup.tamloOutcome"), "Install Tamlo result: outcome unknown");

    change([](MacSetupInputs& shown) {
        shown.screen = screen(reachableService(TamloPresence::installed));
        shown.updateBanner = "Velmor 2.0 is available";
    });
    view.save("setup-pair-with-update");
    EXPECT_EQ(tabThrough(view, 2), (std::vector<std::string>{"Pair an iPhone", "Get the update"}));
    view.click(*shown(view, "mac.setup.pairAnIPhone"));
    EXPECT_EQ(calls, (std::vector<std::string>{"tamlo", "pair"}));
}

/// A change of the later steps leaves the current one as it was, with the focus on its action.
TEST_F(SetupScreen, KeepsTheFocusOnTheCurrentStepWhileAnotherChanges) {
    RenderedView view = show(screen({.isInApplicationsFolder = true}));
    QQuickItem* allow = shown(view, "mac.setup.openLoginItems");
    ASSERT_NE(allow, nullptr);
    allow->forceActiveFocus(Qt::TabFocusReason);

    change([](MacSetupInputs& shown) {
        shown.screen =
            screen({.isInApplicationsFolder = true, .tamloPresence = TamloPresence::installed});
    });
    EXPECT_EQ(view.focusedItem(), allow);
    EXPECT_TRUE(allow->hasActiveFocus());
    EXPECT_EQ(spokenName(view, "mac.setup.step.2"), "Step 2, Install Tamlo, installed, pending");
}

TEST_F(SetupScreen, ShowsTheCommandOfThePageButNeverItsAddress) {
    RenderedView view = show(screen(reachableService(TamloPresence::absent, false)));
    view.save("setup-official-page");
    const auto& page = std::get<TamloGuidanceCases::OfficialPage>(
        *std::get<ScreenCases::Setup>(inputs.value().screen).tamloGuidance);
    for (QQuickItem* item : view.root()->findChildren<QQuickItem*>())
        EXPECT_FALSE(item->property("text").toString().contains(QString::fromStdString(page.url)));
    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), page.command);
}

TEST_F(SetupScreen, ShowsTheChecklistsLaterStatesAsGiven) {
    RenderedView view =
        show(Screen::Setup{{{StepKind::runInBackground, StepState::done, "Login Items · running"},
                            {StepKind::installTamlo, StepState::done, "installed"},
                            {StepKind::pairAnIPhone, StepState::done, "paired"}},
                           std::nullopt});
    view.save("setup-all-done");
    EXPECT_EQ(tabThrough(view, 1), std::vector<std::string>{""}) << "no step offers anything";

    change([](MacSetupInputs& shown) {
        shown.hostName = "a-mac-whose-name-runs-far-past-the-edge-of-the-popover.local";
        shown.screen = Screen::Setup{
            {{StepKind::runInBackground, StepState::done, "Login Items · velmord running"},
             {StepKind::installTamlo, StepState::current,
              "a detail from the service that goes on far longer than one row can hold"},
             {StepKind::pairAnIPhone, StepState::pending, "<b>after</b> Tamlo is installed"}},
            TamloGuidance::JournaledBrewInstall{"brew install tamlo --with-a-very-long-list-of-"
                                                "options-that-will-not-fit"}};
        shown.tamloActionMessage = "Tamlo could not be installed: the formula's download from the "
                                   "mirror timed out after 300 s; try again later";
    });
    view.save("setup-long-texts");
    EXPECT_EQ(view.root()->width(), 340);
}

/// Each section reads each line that it shows once, in order, and nothing of the other sections.
TEST_F(SetupScreen, ReadsEachShownLineOnceInOrderAndNothingHidden) {
    struct Case {
        const char* what;
        Screen screen;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"move",
         Screen::MoveToApplications{},
         {"Move Velmor to Applications", "studio.local · opened outside Applications", "setup",
          "Runs from Applications only", "macOS opened a temporary copy",
          "/Applications/Velmor.app", "button: Show Velmor in Finder",
          "drag it into Applications, then open it from there"}},
        {"allow",
         Screen::AllowInLoginItems{},
         {"Set up this Mac", "studio.local · 0 of 3 done", "setup",
          "Step 1, Run in the background, waiting for your approval in Login Items, current",
          "General › Login Items › Velmor", "button: Open Login Items Settings",
          "checked again each time you open this menu",
          "Step 2, Install Tamlo, then pair, after Velmor can run in the background, pending"}},
        {"checklist",
         Screen::Setup{{{StepKind::runInBackground, StepState::done, "Login Items · running"},
                        {StepKind::installTamlo, StepState::done, "installed"},
                        {StepKind::pairAnIPhone, StepState::done, "paired"}},
                       std::nullopt},
         {"Set up this Mac", "studio.local · 3 of 3 done", "setup",
          "Step 1, Run in the background, Login Items · running, done",
          "Step 2, Install Tamlo, installed, done", "Step 3, Pair an iPhone, paired, done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderedView view = show(c.screen);
        EXPECT_EQ(readOut(view), c.read);
    }
}

TEST_F(SetupScreen, FitsASmallScaledScreenAndScrollsToTheFocusedControl) {
    MacSetupPresenter small{[this] { return inputs.value(); },
                            {.onGet = [this] { calls.push_back("get"); }},
                            {},
                            [] { return smallScaledScreenHeight; }};
    change([](MacSetupInputs& shown) {
        shown.screen = screen(reachableService(TamloPresence::absent));
        shown.tamloActionMessage = "tamlo install failed: brew exited with status 1 after "
                                   "reporting that the formula is not available on this system";
        shown.updateBanner = "Velmor 2.0 is available";
    });
    RenderedView view = macView(setupView, {{"presenter", QVariant::fromValue<QObject*>(&small)}});
    view.save("setup-small-screen");
    const double height = MacScreenHeight::maximum(smallScaledScreenHeight);
    EXPECT_DOUBLE_EQ(view.root()->height(), height);
    QQuickItem* scroll = shown(view, "mac.setup.scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    EXPECT_GE(scroll->y(), shown(view, "mac.setup.statusChip")->height() + 16)
        << "below the header";

    EXPECT_EQ(tabThrough(view, 3), (std::vector<std::string>{"Copy brew install tamlo",
                                                             "Install Tamlo", "Get the update"}));
    EXPECT_TRUE(showsWhole(*scroll, *view.focusedItem()));
    view.save("setup-small-screen-update-focused");
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(calls, std::vector<std::string>{"get"});
}

} // namespace
} // namespace velmor::testing
