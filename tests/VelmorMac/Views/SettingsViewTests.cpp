#include "MacViewTest.h"
#include "SettingsFixtures.h"
#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"
#include "support/View/DisabledChanges.h"

#include <QAccessibleActionInterface>
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

namespace velmor::testing {
namespace {

using Reply = LocalControlResult;
using Inputs = MacSettingsPresenter::Inputs;
/// The marks that a hook row's slot shows, each with its opacity as drawn.
using Marks = std::map<std::string, double>;

/// Moves the animations of every view only when told to, so that a test sees each step of one.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }

    void step(qint64 milliseconds) {
        elapsed_ += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

struct MacSettingsView : SettingsModels {
    /// A Mac with three logins (one hidden, one with a very long label and e-mail, one whose
    /// label holds markup), two hook profiles to install and one installed.
    void fill() {
        UsageAccount markup = accountNamed("<b>Team</b> <img src=\"http://velmor.example/a.png\">",
                                           std::nullopt, "", "");
        show({accountNamed("Work", 420),
              accountNamed("A login with a label much too long to fit on one line of the screen",
                           900, "someone.with.a.very.long.address@subdomain.velmor.example", "max"),
              markup},
             {hookProfile(HookEngine::claude, home + "/.claude", HookInstallState::none),
              hookProfile(HookEngine::claude, home + "/work/.claude", HookInstallState::outdated),
              hookProfile(HookEngine::codex, home + "/.codex", HookInstallState::installed)},
             2);
        menu.setShownInMenuBar(false, menu.logins().at(2));
    }

    /// The marks that the first hook row shows, each with its opacity as drawn: the spinner, or a
    /// symbol by its name.
    static Marks marks(const RenderedView& screen) {
        Marks shown;
        const std::function<void(const QQuickItem&, double)> visit = [&](const QQuickItem& item,
                                                                         double opacity) {
            opacity *= item.opacity();
            const bool spinner = item.property("phase").isValid();
            if (item.isVisible() && (spinner || item.property("name").isValid()))
                shown[spinner ? "spinner" : item.property("name").toString().toStdString()] =
                    opacity;
            for (const QQuickItem* child : item.childItems())
                visit(*child, opacity);
        };
        visit(*screen.find("slot"), 1);
        return shown;
    }

    /// The state lines that the first hook row shows, each with its opacity.
    static Marks lines(const RenderedView& screen) {
        Marks shown;
        for (const QQuickItem* line : {screen.find("leavingStatus"), screen.find("status")})
            if (line && line->isVisible())
                shown[line->property("text").toString().toStdString()] = line->opacity();
        return shown;
    }

    static QObject* motionSettings(RenderedView& screen) {
        return screen.engine().singletonInstance<QObject*>(
            qmlTypeId("DuviduDesign", 1, 0, "VelmorMotion"));
    }

    /// The tests' own home folder, which hook profiles are named from.
    const std::string home = QDir::homePath().toStdString();

    RenderedView view(std::optional<double> screenHeight = 1200) {
        presenter = std::make_unique<MacSettingsPresenter>(
            menu, hookInstall, [this] { return inputs.value(); },
            MacSettingsPresenter::Actions{
                [this] { ++backs; }, [this](const MacLogin& login) { opened = login.label; },
                [this](const MacLogin&, bool shown) { toggles.push_back(shown); }},
            [screenHeight] { return screenHeight; });
        return macView("import VelmorMacViews\nMacSettingsView {}",
                       {{"presenter", QVariant::fromValue<QObject*>(presenter.get())}});
    }

    QProperty<Inputs> inputs{Inputs{.updateInputs = MacUpdateInputs{.daemonVersion = "2.1.0"},
                                    .hostName = "studio.local",
                                    .loginItemsEnabled = true}};
    std::unique_ptr<MacSettingsPresenter> presenter;
    int backs = 0;
    std::string opened;
    std::vector<bool> toggles;
};

TEST_F(MacSettingsView, DrawsEveryRowAndItsState) {
    fill();
    auto screen = view();
    screen.save("filled");
    EXPECT_EQ(screen.root()->height(), screen.root()->implicitHeight());
    EXPECT_LT(screen.root()->height(), presenter->maximumHeight());
    // Markup in a label is shown as it is written.
    const auto* harnessRow = screen.find("mac.settings.harness.claude:acct-<b>Team</b> <img "
                                         "src=\"http://velmor.example/a.png\">");
    ASSERT_NE(harnessRow, nullptr);

    // One row sending, then one done and one failed, each drawn once the change has faded in.
    ManualAnimationDriver motion;
    const auto fadeIn = [&] {
        // Animations that a change starts begin to run at the next turn of the event loop.
        QCoreApplication::processEvents();
        motion.step(200);
    };
    screen.click(*screen.find("mac.settings.hook.claude:" + home + "/.claude.action"));
    EXPECT_TRUE(hookInstall.isSending("claude:" + home + "/.claude"));
    fadeIn();
    screen.save("sending");
    client.answer(Reply::Refused{.message =
                                     "<b>settings.json</b> is not writable: permission denied "
                                     "for /home/dev/.claude/settings.json"});
    fadeIn();
    EXPECT_EQ(marks(screen), (Marks{{"exclamationmark.triangle", 1}}));
    EXPECT_EQ(lines(screen), (Marks{{"not installed", 1}}));
    screen.save("failed");
    EXPECT_FALSE(presenter->installAllDisabled());
    ASSERT_NE(screen.find("mac.settings.hook.claude:" + home + "/.claude.error"), nullptr);
    EXPECT_TRUE(screen.find("mac.settings.hook.claude:" + home + "/.claude.error")->isVisible());

    inputs = Inputs{.hostName = "a-very-long-host-name-for-a-mac-that-runs-velmor.local",
                    .loginItemsRequiresApproval = true};
    menu.refresh("test");
    scheduler.runUntilIdle();
    client.answer(Reply::Refused{});
    screen.save("not-answering");
}

TEST_F(MacSettingsView, PinsTheHeaderAndScrollsTheRestOnAShortScreen) {
    fill();
    auto screen = view(520);
    EXPECT_DOUBLE_EQ(screen.root()->height(), 480);
    auto* scroll = screen.find("scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    screen.save("short-top");

    // Tab reaches a control below the fold, which scrolls into sight while the header stays.
    for (int i = 0; i < 11; ++i)
        screen.pressKey(Qt::Key_Tab);
    ASSERT_NE(screen.focusedItem(), nullptr);
    EXPECT_EQ(screen.focusedItem()->objectName(), "mac.settings.iPhone");
    EXPECT_GT(scroll->property("contentY").toDouble(), 0);
    screen.save("short-bottom-focus");
    screen.pressKey(Qt::Key_Space);
    EXPECT_EQ(backs, 1);
}

TEST_F(MacSettingsView, TabReachesEveryControlWithItsNameAndIdentifier) {
    fill();
    auto screen = view();
    std::vector<std::string> seen;
    for (int i = 0; i < 12; ++i) {
        screen.pressKey(Qt::Key_Tab);
        const QQuickItem* item = screen.focusedItem();
        ASSERT_NE(item, nullptr);
        if (i == 1 || i == 2 || i == 8)
            screen.save("focus-" + std::to_string(i));
        seen.push_back((item->objectName() + " | " +
                        accessibleOf(const_cast<QQuickItem*>(item))->text(QAccessible::Name))
                           .toStdString());
    }
    EXPECT_EQ(seen,
              std::vector<std::string>({
                  " | Back, Settings",
                  "mac.settings.harness.claude:acct-A login with a label much too long to fit on "
                  "one line of the screen | A login with a label much too long to fit on one line "
                  "of the screen, someone.with.a.very.long.address@subdomain.velmor.example · Max",
                  "mac.settings.showInMenu.claude:acct-A login with a label much too long to fit "
                  "on one line of the screen | Shown in menu bar for A login with a label much too "
                  "long to fit on one line of the screen",
                  "mac.settings.harness.claude:acct-Work | Work, dev@velmor.example · Pro",
                  "mac.settings.showInMenu.claude:acct-Work | Shown in menu bar for Work",
                  "mac.settings.harness.claude:acct-<b>Team</b> <img "
                  "src=\"http://velmor.example/a.png\"> | <b>Team</b> <img "
                  "src=\"http://velmor.example/a.png\">, no reading yet",
                  "mac.settings.showInMenu.claude:acct-<b>Team</b> <img "
                  "src=\"http://velmor.example/a.png\"> | Shown in menu bar for <b>Team</b> <img "
                  "src=\"http://velmor.example/a.png\">",
                  " | Install all",
                  "mac.settings.hook.claude:" + home +
                      "/.claude.action | Install hooks for Claude "
                      "(.claude)",
                  "mac.settings.hook.claude:" + home +
                      "/work/.claude.action | Update hooks for "
                      "Claude (work/.claude)",
                  "mac.settings.iPhone | iPhone 2 paired",
                  " | Back, Settings",
              }));
}

TEST_F(MacSettingsView, TellsEachFactOnceAndNothingHidden) {
    fill();
    auto screen = view();
    const std::vector<AccessibleElement> found = accessibleElements(screen);

    std::vector<AccessibleElement> hidden;
    std::ranges::copy_if(found, std::back_inserter(hidden), &AccessibleElement::hidden);
    EXPECT_EQ(hidden.size(), 0u) << "first: " << (hidden.empty() ? "" : hidden.front().name);

    const auto start = std::ranges::find(found, "THIS MAC", &AccessibleElement::name);
    ASSERT_NE(start, found.end());
    const std::vector<AccessibleElement> facts(start + 1, start + 6);
    EXPECT_EQ(facts, (std::vector<AccessibleElement>{
                         {QAccessible::StaticText, "duvidud running · 2.1.0", false},
                         {QAccessible::StaticText, "Tamlo running · 0.9.1", false},
                         {QAccessible::StaticText, "Login Items enabled", false},
                         {QAccessible::StaticText, "Command line not linked", false},
                         {QAccessible::Button, "iPhone 2 paired", false}}));
    EXPECT_EQ(std::ranges::count(found, "iPhone 2 paired", &AccessibleElement::name), 1);
}

TEST_F(MacSettingsView, ReportsTheSwitchAndTheRowWithoutFlippingTheSwitch) {
    fill();
    auto screen = view();
    auto* work = screen.find("mac.settings.showInMenu.claude:acct-Work");
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(work->property("checked").toBool());
    screen.click(*work);
    EXPECT_EQ(toggles, std::vector<bool>{false});
    EXPECT_TRUE(work->property("checked").toBool()) << "until the model changes";
    QAccessibleInterface* toggle = accessibleOf(work);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_TRUE(toggle->state().checked);
    screen.click(*screen.find("mac.settings.harness.claude:acct-Work"));
    EXPECT_EQ(opened, "Work");

    // The hidden login's switch is off, and turning it on shows it.
    auto* team = screen.find("mac.settings.showInMenu.claude:acct-<b>Team</b> <img "
                             "src=\"http://velmor.example/a.png\">");
    EXPECT_FALSE(team->property("checked").toBool());
    EXPECT_TRUE(accessibleOf(team)->state().checkable);
    EXPECT_FALSE(accessibleOf(team)->state().checked);
}

TEST_F(MacSettingsView, OpensTheLoginOfTheTappedRowAmongLoginsOfOneId) {
    // Two unidentified logins of one engine and label share an id, and so an identifier.
    UsageAccount first = accountNamed("Work", 420, "dev@velmor.example");
    first.accountId.clear();
    UsageAccount second = first;
    second.email = "other@velmor.example";
    show({first, second});
    std::vector<std::string> mails;
    presenter = std::make_unique<MacSettingsPresenter>(
        menu, hookInstall, [this] { return inputs.value(); },
        MacSettingsPresenter::Actions{
            {}, [&](const MacLogin& login) { mails.push_back(login.email); }, {}},
        [] { return 1200.0; });
    auto screen = macView("import VelmorMacViews\nMacSettingsView {}",
                          {{"presenter", QVariant::fromValue<QObject*>(presenter.get())}});
    const std::vector<QQuickItem*> rows = screen.findAll("mac.settings.harness.claude:Work");
    ASSERT_EQ(rows.size(), 2u);
    screen.click(*rows[1]);
    screen.click(*rows[0]);
    EXPECT_EQ(mails, (std::vector<std::string>{"other@velmor.example", "dev@velmor.example"}));
}

TEST_F(MacSettingsView, InstallsAllRowsThatHaveAnActionOneAfterAnother) {
    fill();
    auto screen = view();
    QQuickItem* pill = nullptr;
    for (QQuickItem* item : screen.root()->findChildren<QQuickItem*>())
        if (item->property("accessibleName").toString() == "Install all")
            pill = item;
    ASSERT_NE(pill, nullptr);
    screen.click(*pill);
    EXPECT_TRUE(hookInstall.isRunningAll());
    EXPECT_EQ(pill->property("accessibleName").toString(), "Installing…");
    EXPECT_FALSE(pill->isEnabled());
    screen.save("installing-all");
    EXPECT_FALSE(
        screen.find("mac.settings.hook.claude:" + home + "/work/.claude.action")->isEnabled());
    client.answer(Reply::Outcome{});
    client.answer(Reply::Outcome{});
    scheduler.runUntilIdle();
    client.answer(Reply::Status{});
    EXPECT_FALSE(hookInstall.isRunningAll());
    EXPECT_EQ(client.requests.size(), 3u);
}

TEST_F(MacSettingsView, TellsAssistiveTechnologiesWhichControlsAreDisabled) {
    fill();
    auto screen = view();
    // Only now, as the screen has switches.
    DisabledChanges changes;
    QQuickItem* installAll = nullptr;
    for (QQuickItem* item : screen.root()->findChildren<QQuickItem*>())
        if (item->property("accessibleName").toString() == "Install all")
            installAll = item;
    ASSERT_NE(installAll, nullptr);
    // The pill is looked up each time, as it carries its name only while it shows.
    const auto hookPillDisabled = [&] {
        QQuickItem* pill = screen.find("mac.settings.hook.claude:" + home + "/work/.claude.action");
        return pill ? std::optional(accessibleOf(pill)->state().disabled) : std::nullopt;
    };
    EXPECT_FALSE(accessibleOf(installAll)->state().disabled);
    EXPECT_EQ(hookPillDisabled(), false);

    // While all hooks are being installed; the first fails, which ends it after a refresh.
    screen.click(*installAll);
    EXPECT_TRUE(accessibleOf(installAll)->state().disabled);
    EXPECT_EQ(changes.take(installAll), 1);
    EXPECT_EQ(hookPillDisabled(), true);
    client.answer(Reply::Refused{.message = "settings.json is not writable"});
    scheduler.runUntilIdle();
    client.answer(Reply::Refused{});
    EXPECT_FALSE(accessibleOf(installAll)->state().disabled);
    EXPECT_EQ(changes.take(installAll), 1);
    EXPECT_EQ(hookPillDisabled(), false);

    // The switch and the row's button, while the login's whole row is disabled.
    QQuickItem* toggle = screen.find("mac.settings.showInMenu.claude:acct-Work");
    QQuickItem* open = screen.find("mac.settings.harness.claude:acct-Work");
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(open, nullptr);
    const std::array row{toggle, open};
    for (QQuickItem* control : row)
        EXPECT_FALSE(accessibleOf(control)->state().disabled)
            << control->objectName().toStdString();
    QQuickItem* harness = toggle->parentItem()->parentItem();
    harness->setEnabled(false);
    for (QQuickItem* control : row) {
        EXPECT_TRUE(accessibleOf(control)->state().disabled) << control->objectName().toStdString();
        EXPECT_EQ(changes.take(control), 1) << control->objectName().toStdString();
    }
    harness->setEnabled(true);
    for (QQuickItem* control : row) {
        EXPECT_FALSE(accessibleOf(control)->state().disabled)
            << control->objectName().toStdString();
        EXPECT_EQ(changes.take(control), 1) << control->objectName().toStdString();
    }
}

/// A status that changes one row leaves every other row as it was, so the control that holds the
/// focus stays the same item, focused.
TEST_F(MacSettingsView, KeepsTheFocusedRowThroughAStatusThatChangesAnother) {
    const auto hooks = [&](HookInstallState work) {
        return std::vector{
            hookProfile(HookEngine::claude, home + "/.claude", HookInstallState::none),
            hookProfile(HookEngine::claude, home + "/work/.claude", work)};
    };
    show({accountNamed("Work", 420), accountNamed("Home", 100)}, hooks(HookInstallState::outdated));
    auto screen = view();

    struct Case {
        std::string focused;
        std::function<void()> next;
        /// A row that the status changes, and what it then says.
        std::string changed;
        std::string says;
    };
    const Case cases[] = {
        {"mac.settings.showInMenu.claude:acct-Home",
         [&] {
             show({accountNamed("Work", 420, "dev@velmor.example", "max"),
                   accountNamed("Home", 100)},
                  hooks(HookInstallState::outdated));
         },
         "mac.settings.harness.claude:acct-Work", "Work, dev@velmor.example · Max"},
        {"mac.settings.hook.claude:" + home + "/.claude.action",
         [&] { show({accountNamed("Home", 100)}, hooks(HookInstallState::installed)); },
         "mac.settings.hook.claude (work/.claude)", "Claude (work/.claude) installed v4"},
    };
    for (const Case& c : cases) {
        QQuickItem* focused = screen.find(c.focused);
        ASSERT_NE(focused, nullptr) << c.focused;
        focused->forceActiveFocus(Qt::TabFocusReason);
        c.next();
        EXPECT_EQ(screen.focusedItem(), focused) << c.focused;
        EXPECT_TRUE(focused->hasActiveFocus()) << c.focused;
        QQuickItem* changed = screen.find(c.changed);
        const QString says = changed ? accessibleOf(changed)->text(QAccessible::Name) : QString();
        EXPECT_EQ(says.toStdString(), c.says) << c.changed;
    }
    screen.save("focus-kept-through-a-status");
}

/// A row that changes state fades its old mark and line out while its new ones fade in, over a
/// fifth of a second; with Reduce Motion on, they change at once.
TEST_F(MacSettingsView, CrossFadesTheMarkAndTheLineOfARowThatChangesState) {
    fill();
    auto screen = view();
    ManualAnimationDriver motion;
    EXPECT_EQ(marks(screen), (Marks{{"exclamationmark.triangle", 1}})) << "a profile to install";
    EXPECT_EQ(lines(screen), (Marks{{"not installed", 1}}));

    screen.click(*screen.find("mac.settings.hook.claude:" + home + "/.claude.action"));
    motion.step(100);
    for (const Marks& halfway : {marks(screen), lines(screen)}) {
        ASSERT_EQ(halfway.size(), 2u);
        for (const auto& [shown, opacity] : halfway)
            EXPECT_NEAR(opacity, 0.5, 0.05) << shown;
    }
    EXPECT_TRUE(lines(screen).contains("installing…"));
    motion.step(100);
    EXPECT_EQ(marks(screen), (Marks{{"spinner", 1}}));
    EXPECT_EQ(lines(screen), (Marks{{"installing…", 1}}));

    motionSettings(screen)->setProperty("reduceMotion", true);
    client.answer(Reply::Refused{.message = "permission denied"});
    EXPECT_EQ(marks(screen), (Marks{{"exclamationmark.triangle", 1}})) << "failed, at once";
    EXPECT_EQ(lines(screen), (Marks{{"not installed", 1}}));
    motionSettings(screen)->setProperty("reduceMotion", false);
}

TEST_F(MacSettingsView, StillsTheSendingMarkWhileMotionIsHeld) {
    fill();
    auto screen = view();
    ManualAnimationDriver motion;
    screen.click(*screen.find("mac.settings.hook.claude:" + home + "/.claude.action"));
    motion.step(200);
    EXPECT_EQ(marks(screen), (Marks{{"spinner", 1}}));
    motionSettings(screen)->setProperty("reduceMotion", true);
    EXPECT_EQ(marks(screen), (Marks{{"circle.dotted", 1}}));
    screen.save("sending-motion-held");
    motionSettings(screen)->setProperty("reduceMotion", false);
    EXPECT_EQ(marks(screen), (Marks{{"spinner", 1}})) << "swapped at once, not faded";
}

TEST_F(MacSettingsView, ShowsAnEmptyMacWithoutAService) {
    inputs = Inputs{.hostName = "studio.local"};
    auto screen = view();
    screen.save("empty");
    EXPECT_EQ(screen.find("mac.settings.thisMac.duvidud")->property("row").toMap()["value"],
              "checking…");
    EXPECT_TRUE(screen.find("harnessesNote")->isVisible());
}

TEST_F(MacSettingsView, ElidesALongPlanAfterTheMailAndKeepsHalfTheLineForIt) {
    show({accountNamed("Work", 420, "dev@velmor.example", std::string(256, 'p'))});
    auto screen = view();
    screen.save("long-plan");
    QQuickItem* mail = screen.find("subline");
    ASSERT_NE(mail, nullptr);
    const QQuickItem* line = mail->parentItem();
    EXPECT_GE(mail->width(),
              std::min(mail->property("implicitWidth").toDouble(), std::floor(line->width() / 2)));
    for (const QQuickItem* text : line->childItems())
        EXPECT_LE(text->x() + text->width(), line->width() + 0.5);
}

} // namespace
} // namespace velmor::testing
