#include "MacViewTest.h"
#include "MenuFixtures.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "support/MacDoubles.h"
#include "support/ManualScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;
using Screen = MacSetupModel::Screen;
using Usage = MacMenuScreen::Usage;

UsageAccount accountOf(const MacLogin& login) {
    return {.engine = login.engine,
            .accountId = login.accountId,
            .label = login.label,
            .plan = login.plan,
            .reading = login.reading,
            .email = login.email};
}

LocalDevice localOf(const MacPairedDevice& device) {
    return {device.deviceId, device.fingerprint, device.connected, device.route, device.label};
}

std::vector<HookProfile> oneOfTwoHooksInstalled() {
    return {{.engine = HookEngine::claude,
             .profilePath = "/home/u/.claude",
             .state = HookInstallState::installed,
             .hookSetVersion = 3},
            {.engine = HookEngine::codex,
             .profilePath = "/home/u/.codex",
             .state = HookInstallState::none}};
}

TamloState runningTamlo() {
    return {.state = TamloStateValue::Running{}, .installedVersion = "3.4.1"};
}

/// The menu model, the root view's inputs as properties, and a record of the actions called.
struct MainMenu : ::testing::Test {
    ManualScheduler scheduler;
    ScriptedControlClient client;
    UserDefaults defaults;
    MacMenuModel menu{scheduler, client, defaults};

    QProperty<Screen> setup{Screen::Setup{}};
    QProperty<std::optional<MacUpdateInputs>> update;
    QProperty<std::optional<std::string>> banner;
    QProperty<Date> now{fixtureNow};
    QProperty<std::optional<MacReplacementFailure>> failure;
    std::vector<std::string> called;
    /// The logins whose accounts were opened, which logins that share an id tell apart.
    std::vector<MacLogin> opened;
    bool removable = true;

    void openAccount(const MacLogin& login) {
        called.push_back("account " + login.id());
        opened.push_back(login);
    }

    MacMenuInputs inputs() {
        return {.setupScreen = [this] { return setup.value(); },
                .updateInputs = [this] { return update.value(); },
                .updateBanner = [this] { return banner.value(); },
                .hostName = [] { return std::string("studio.local"); },
                .now = [this] { return now.value(); },
                .replacementFailure = [this] { return failure.value(); }};
    }

    MacMenuActions actions() {
        auto record = [this](std::string name) { return [this, name] { called.push_back(name); }; };
        MacMenuActions actions{
            .onOpenAccount = [this](const MacLogin& login) { openAccount(login); },
            .onPair = record("pair"),
            .onRevoke =
                [this](const MacPairedDevice& device) {
                    called.push_back("revoke " + device.deviceId);
                },
            .onTurnBackOn = record("turnBackOn"),
            .onApproveLoginItems = record("approve"),
            .onGet = record("get"),
            .onQuit = record("quit"),
            .onOpenRemove = record("remove"),
            .onDismissReplacementFailure = record("dismiss"),
            .onOpenSettings = record("settings")};
        if (!removable)
            actions.onOpenRemove = nullptr;
        return actions;
    }

    std::unique_ptr<MacMenuPresenter> presenter() {
        return std::make_unique<MacMenuPresenter>(
            menu, inputs(), actions(), [this] { return screenHeight.value(); }, newPhone);
    }

    /// The usable height of the screen, none by default.
    QProperty<std::optional<double>> screenHeight;
    /// The phone that a pairing has just added, if the menu comes from one.
    std::optional<MacNewPhone> newPhone;

    void status(std::vector<MacLogin> logins, std::vector<MacPairedDevice> devices = {},
                bool usagePending = false, std::vector<HookProfile> hooks = {},
                std::optional<TamloState> tamlo = std::nullopt) {
        CatalogSnapshot snapshot{.tamlo = tamlo};
        for (const MacLogin& login : logins)
            snapshot.usageAccounts.push_back(accountOf(login));
        if (!hooks.empty())
            snapshot.hooks = HookStatus{hooks};
        std::vector<LocalDevice> local;
        for (const MacPairedDevice& device : devices)
            local.push_back(localOf(device));
        menu.apply(snapshot, local, usagePending);
    }
};

TEST_F(MainMenu, ShowsTheUsageSectionOnlyWithLoginsOrWhileUsageIsPending) {
    auto menuPresenter = presenter();
    EXPECT_EQ(menuPresenter->value().usage, Usage::none) << "before the first status reply";

    status({}, {}, true);
    EXPECT_EQ(menuPresenter->value().usage, Usage::checking);

    status({}, {}, false);
    EXPECT_EQ(menuPresenter->value().usage, Usage::none);

    const MacLogin work = loginUsing(300, "Work");
    status({work, loginUsing(100, "Home")}, {}, true);
    ASSERT_EQ(menuPresenter->value().usage, Usage::logins);
    EXPECT_EQ(menuPresenter->value().usageRows.size(), 2u);
    EXPECT_EQ(menuPresenter->value().usageAge, "read 5m ago");

    // Every login hidden: the section goes, though the age would still come from a hidden one.
    menu.setShownInMenuBar(false, menu.logins()[0]);
    menu.setShownInMenuBar(false, menu.logins()[1]);
    status(menu.logins(), {}, false);
    EXPECT_EQ(menuPresenter->value().usage, Usage::none);
}

TEST_F(MainMenu, AgesTheReadingFromAHiddenLoginToo) {
    MacLogin hidden = loginUsing(900, "Busy");
    MacLogin shown = loginUsing(std::nullopt, "Fresh");
    status({hidden, shown});
    menu.setShownInMenuBar(false, menu.logins()[0]);
    auto menuPresenter = presenter();
    ASSERT_EQ(menuPresenter->value().usageRows.size(), 1u);
    EXPECT_EQ(menuPresenter->value().usageRows[0].label, "Fresh");
    EXPECT_EQ(menuPresenter->value().usageAge, "read 5m ago");
}

TEST_F(MainMenu, FollowsTheModelAndTheInputsAsTheyChange) {
    auto menuPresenter = presenter();
    int changes = 0;
    QObject::connect(menuPresenter.get(), &MacMenuPresenter::screenChanged, [&] { ++changes; });
    status({loginUsing(300, "Work", "max", 30min)});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(menuPresenter->value().usageRows.at(0).detail, "70% left · Resets in 30 min");

    now = fixtureNow + 20min;
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(menuPresenter->value().usageRows.at(0).detail, "70% left · Resets in 10 min");
    EXPECT_EQ(menuPresenter->value().usageAge, "read 25m ago");

    setup = Screen::ServiceTurnedOff{};
    EXPECT_TRUE(menuPresenter->value().serviceStopped);
    EXPECT_EQ(changes, 3);
}

/// A status in which one login's reading changed tells the view of that row and of the values it
/// changed, and of nothing else.
TEST_F(MainMenu, TellsTheViewOnlyWhatAStatusChanged) {
    const std::vector devices{deviceNamed("Ana's iPhone"), deviceNamed("Grace's iPhone")};
    status({loginUsing(620, "Work"), loginUsing(120, "Home")}, devices);
    auto menuPresenter = presenter();
    QObject& values = *menuPresenter->screen();
    std::map<std::string, int> told;
    const QMetaObject& meta = *values.metaObject();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int at = meta.propertyOffset(); at < meta.propertyCount(); ++at)
        spies.push_back(std::make_unique<QSignalSpy>(&values, meta.property(at).notifySignal()));
    std::vector<QModelIndex> changedRows;
    QObject::connect(menuPresenter->usageRows(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         for (int row = first.row(); row <= last.row(); ++row)
                             changedRows.push_back(first.siblingAtRow(row));
                     });
    int otherRowChanges = 0;
    for (QAbstractItemModel* rows :
         {menuPresenter->usageRows(), menuPresenter->deviceRows(), menuPresenter->healthRows()}) {
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] { ++otherRowChanges; });
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++otherRowChanges; });
        QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { ++otherRowChanges; });
        QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++otherRowChanges; });
        if (rows != menuPresenter->usageRows())
            QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] { ++otherRowChanges; });
    }

    MacLogin busier = loginUsing(700, "Work");
    busier.reading->readAtUnixMs = fixtureMs(-60s);
    status({busier, loginUsing(120, "Home")}, devices);
    ASSERT_EQ(changedRows.size(), 1u);
    EXPECT_EQ(changedRows[0].row(), 0) << "Work's row";
    EXPECT_EQ(otherRowChanges, 0);
    for (int at = meta.propertyOffset(); at < meta.propertyCount(); ++at) {
        const std::string name = meta.property(at).name();
        told[name] = int(spies[std::size_t(at - meta.propertyOffset())]->count());
    }
    ASSERT_TRUE(told.contains("hostName") && told.contains("pairedCount"));
    for (const auto& [name, count] : told)
        EXPECT_EQ(count, name == "usageAge" ? 1 : 0) << name;
    EXPECT_EQ(values.property("usageAge").toString(), "read 1m ago");
}

TEST_F(MainMenu, TellsOfANewPhoneAtThePairEntryUntilItsRowIsListed) {
    using Focus = MacMenuScreen::NewPhoneFocus;
    status({}, {deviceNamed("Old phone")});
    newPhone = MacNewPhone{"dev-Ana's iPhone", "Ana's iPhone"};
    auto menuPresenter = presenter();
    EXPECT_EQ(menuPresenter->value().newPhoneFocus, Focus::pairEntry);
    EXPECT_EQ(menuPresenter->value().newPhoneDescription, "Ana's iPhone is paired");
    menuPresenter->deviceLostFocus("dev-Old phone");
    EXPECT_EQ(menuPresenter->value().newPhoneFocus, Focus::pairEntry);

    status({}, {deviceNamed("Old phone"), deviceNamed("Ana's iPhone")});
    EXPECT_EQ(menuPresenter->value().newPhoneFocus, Focus::device);
    EXPECT_EQ(menuPresenter->value().newPhoneId, "dev-Ana's iPhone");
    menuPresenter->pairEntryLostFocus();
    menuPresenter->deviceLostFocus("dev-Old phone");
    EXPECT_EQ(menuPresenter->value().newPhoneFocus, Focus::device) << "elements that don't tell";

    menuPresenter->deviceLostFocus("dev-Ana's iPhone");
    EXPECT_EQ(menuPresenter->value().newPhoneFocus, Focus::none);
    EXPECT_EQ(menuPresenter->value().newPhoneDescription, "");
    status({}, {deviceNamed("Ana's iPhone")});
    EXPECT_EQ(menuPresenter->value().newPhoneFocus, Focus::none) << "told once";

    newPhone.reset();
    EXPECT_EQ(presenter()->value().newPhoneFocus, Focus::none);
}

TEST_F(MainMenu, CountsThePairedDevices) {
    auto menuPresenter = presenter();
    EXPECT_EQ(menuPresenter->value().pairedCount, "0 paired");
    status({}, {deviceNamed("a"), deviceNamed("b", false)});
    EXPECT_EQ(menuPresenter->value().pairedCount, "2 paired");
    EXPECT_EQ(menuPresenter->value().deviceRows.size(), 2u);
}

TEST_F(MainMenu, ShowsTheBannersAndChipThatTheSetupVerdictCallsFor) {
    auto menuPresenter = presenter();
    struct Case {
        Screen setup;
        bool stopped, turnedOff, approval;
    };
    for (const Case& c : {Case{Screen::Setup{}, false, false, false},
                          Case{Screen::MoveToApplications{}, false, false, false},
                          Case{Screen::AllowInLoginItems{}, false, false, true},
                          Case{Screen::ServiceTurnedOff{}, true, true, false}}) {
        setup = c.setup;
        EXPECT_EQ(menuPresenter->value().serviceStopped, c.stopped);
        EXPECT_EQ(menuPresenter->value().showsTurnedOffBanner, c.turnedOff);
        EXPECT_EQ(menuPresenter->value().showsApprovalBanner, c.approval);
    }
    EXPECT_FALSE(menuPresenter->value().replacementFailureLine);
    failure = MacReplacementFailure{MacReplacementStep::recover, "no state"};
    EXPECT_EQ(menuPresenter->value().replacementFailureLine, "Recovering velmord state: no state");
}

TEST_F(MainMenu, WordsTheServiceVersionAndItsUpdate) {
    struct Case {
        std::optional<MacUpdateInputs> inputs;
        const char* detail;
        const char* mark;
    };
    auto menuPresenter = presenter();
    for (const Case& c :
         {Case{std::nullopt, "", "healthy"},
          Case{MacUpdateInputs{"1.4.2", "", false}, "1.4.2", "healthy"},
          Case{MacUpdateInputs{"1.4.2", "1.4.2", false}, "1.4.2 · up to date", "healthy"},
          Case{MacUpdateInputs{"1.4.2", "1.5.0", true}, "1.4.2 · update available", "attention"}}) {
        update = c.inputs;
        const auto& row = menuPresenter->value().healthRows.at(2);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.mark, c.mark);
        EXPECT_EQ(row.detailTone, "muted");
    }

    EXPECT_FALSE(menuPresenter->value().updateMessage);
    banner = "Velmor 1.5.0 is available";
    EXPECT_EQ(menuPresenter->value().updateMessage, "Velmor 1.5.0 is available");
    EXPECT_EQ(menuPresenter->value().currentVersion, "1.4.2");
    update = std::nullopt;
    EXPECT_EQ(menuPresenter->value().currentVersion, "");
}

TEST_F(MainMenu, ReadsTheHealthOfHooksAndMultiplexer) {
    auto menuPresenter = presenter();
    status({});
    const auto& rows = menuPresenter->value().healthRows;
    EXPECT_EQ(rows.at(0).detail, "checking…");
    EXPECT_TRUE(rows.at(0).mark.isEmpty());
    EXPECT_EQ(rows.at(1).detail, "checking…");
    EXPECT_TRUE(rows.at(1).mark.isEmpty());

    status({}, {}, false, oneOfTwoHooksInstalled(), runningTamlo());
    EXPECT_EQ(menuPresenter->value().healthRows.at(1).detail, "1 of 2 installed");
    EXPECT_EQ(menuPresenter->value().healthRows.at(1).detailTone, "ember");
    EXPECT_EQ(menuPresenter->value().healthRows.at(0).detail, "running · 3.4.1");
    EXPECT_EQ(menuPresenter->value().healthRows.at(0).mark, "healthy");
}

TEST_F(MainMenu, PassesTheRowsLoginOrDeviceToItsAction) {
    status({loginUsing(300, "Work")}, {deviceNamed("Ana")});
    auto menuPresenter = presenter();
    menuPresenter->openAccount(0);
    menuPresenter->openAccount(1);
    menuPresenter->openAccount(-1);
    menuPresenter->revoke("dev-Ana");
    menuPresenter->pair();
    menuPresenter->getUpdate();
    menuPresenter->openRemove();
    menuPresenter->dismissReplacementFailure();
    menuPresenter->openSettings();
    menuPresenter->quit();
    EXPECT_EQ(called,
              (std::vector<std::string>{"account claude:acct-Work", "revoke dev-Ana", "pair", "get",
                                        "remove", "dismiss", "settings", "quit"}));
}

TEST_F(MainMenu, LeavesOutTheRemoveRowWithoutItsAction) {
    removable = false;
    auto menuPresenter = presenter();
    EXPECT_FALSE(menuPresenter->value().showsRemoveRow);
    menuPresenter->openRemove();
    EXPECT_TRUE(called.empty());
}

// The screen itself, drawn as the root view shows it on the popover's background.
constexpr const char* menuView = R"(
    import QtQuick
    import VelmorMacViews
    Rectangle {
        required property MacMenuPresenter presenter
        implicitWidth: view.implicitWidth
        implicitHeight: view.implicitHeight
        color: MacBoardRawColor.popover
        MacMenuView { id: view; objectName: "menu"; presenter: parent.presenter }
    })";

struct MainMenuView : MainMenu {
    /// A screen tall enough for every state but the longest lists.
    MainMenuView() { screenHeight = 1440; }

    std::unique_ptr<MacMenuPresenter> shown = nullptr;

    RenderedView render() {
        shown = presenter();
        return macView(menuView, {{"presenter", QVariant::fromValue(shown.get())}});
    }

    void everything() {
        status({loginUsing(620, "Work", "max", 42min), loginUsing(120, "Home", "pro"),
                loginUsing(std::nullopt, "Side project", "")},
               {deviceNamed("Ana's iPhone"), deviceNamed("", false)}, false,
               oneOfTwoHooksInstalled(), runningTamlo());
        update = MacUpdateInputs{"1.4.2", "1.5.0", true};
        banner = "Velmor 1.5.0 is available";
    }
};

TEST_F(MainMenuView, DrawsEveryState) {
    everything();
    {
        auto view = render();
        view.save("full");
        EXPECT_EQ(view.root()->width(), 340);
    }
    failure = MacReplacementFailure{MacReplacementStep::restart, "launchctl exited with 5"};
    setup = Screen::ServiceTurnedOff{};
    render().save("failure-and-turned-off");

    failure = std::nullopt;
    setup = Screen::AllowInLoginItems{};
    update = std::nullopt;
    banner = std::nullopt;
    status({}, {}, true);
    render().save("approval-checking-no-devices");

    setup = Screen::Setup{};
    removable = false;
    status({}, {}, false);
    render().save("first-status-nothing-yet");
}

TEST_F(MainMenuView, ReadsEachShownTextOnceInOrderAndNothingHidden) {
    const std::vector<std::string> running{"Velmor",
                                           "studio.local",
                                           "duvidud running",
                                           "iPhone",
                                           "0 paired",
                                           "button: Pair an iPhone",
                                           "This Mac",
                                           "Tamlo checking…",
                                           "Hooks checking…",
                                           "Velmor  healthy",
                                           "Quit stops velmord on this Mac",
                                           "button: Settings",
                                           "button: Quit Velmor"};
    setup = Screen::Setup{};
    removable = false;
    status({}, {}, false);
    EXPECT_EQ(readOut(render()), running);

    everything();
    removable = true;
    setup = Screen::ServiceTurnedOff{};
    failure = MacReplacementFailure{MacReplacementStep::restart, "launchctl exited with 5"};
    const std::vector<std::string> stopped{"Velmor",
                                           "studio.local",
                                           "duvidud stopped",
                                           "group: ",
                                           "Couldn't finish updating Velmor",
                                           "Restarting velmord: launchctl exited with 5",
                                           "button: OK",
                                           "group: ",
                                           "duvidud is turned off",
                                           "turned off in Login Items",
                                           "button: Turn back on. Opens Login Items settings.",
                                           "opens Login Items settings · never turned on by Velmor",
                                           "Usage · this Mac",
                                           "read 5m ago",
                                           "button: Work, Max, 38% left · Resets in 42 min",
                                           "button: Home, Pro, 88% left",
                                           "button: Side project, no reading yet",
                                           "iPhone",
                                           "2 paired",
                                           "Ana's iPhone",
                                           "connected · LAN · SHA256:AbCd…UvWx",
                                           "button: Revoke Ana's iPhone · SHA256:AbCdEfGhIjKl…",
                                           "iPhone",
                                           "offline · SHA256:AbCd…UvWx",
                                           "button: Revoke iPhone · SHA256:AbCdEfGhIjKl…",
                                           "button: Pair an iPhone",
                                           "This Mac",
                                           "Tamlo running · 3.4.1 healthy",
                                           "Hooks 1 of 2 installed needs attention",
                                           "Velmor 1.4.2 · update available needs attention",
                                           "button: Remove Velmor from this Mac",
                                           "Velmor 1.5.0 is available",
                                           "you're on 1.4.2 · checks and installs in place",
                                           "button: Get the update",
                                           "Quit stops velmord on this Mac",
                                           "button: Settings",
                                           "button: Quit Velmor"};
    EXPECT_EQ(readOut(render()), stopped);
}

TEST_F(MainMenuView, KeepsLongAndMarkedUpNamesInside) {
    status(
        {loginUsing(999, "<i>a login</i> named at great length by a very thorough person",
                    "enterprise", 100h * 24 * 400),
         loginUsing(4'000'000'000u, "overflow", "")},
        {{.deviceId = "d",
          .fingerprint = "x",
          .connected = true,
          .label = "<b>Ana</b>'s <a href=\"https://velmor.example\">phone</a> with a long name"}});
    auto view = render();
    view.save("long-and-markup");
    EXPECT_EQ(view.root()->width(), 340);
}

TEST_F(MainMenuView, ReachesEveryControlByTabAndReportsTaps) {
    everything();
    failure = MacReplacementFailure{MacReplacementStep::restart, "x"};
    setup = Screen::ServiceTurnedOff{};
    auto view = render();
    QStringList order;
    for (int i = 0; i < 14; ++i) {
        view.pressKey(Qt::Key_Tab);
        ASSERT_NE(view.focusedItem(), nullptr);
        order << view.focusedItem()->objectName();
        if (i == 2)
            view.save("focus-usage-row");
    }
    view.save("focus-last");
    const QStringList expected{"mac.menu.dismissReplacementFailure",
                               "mac.menu.turnBackOn",
                               "mac.menu.usage.claude:acct-Work",
                               "mac.menu.usage.claude:acct-Home",
                               "mac.menu.usage.claude:acct-Side project",
                               "mac.menu.revoke.dev-Ana's iPhone",
                               "mac.menu.revoke.dev-",
                               "mac.menu.pairAnIPhone",
                               "mac.menu.openRemove",
                               "mac.menu.get",
                               "mac.menu.openSettings",
                               "mac.menu.quit",
                               "mac.menu.dismissReplacementFailure",
                               "mac.menu.turnBackOn"};
    EXPECT_EQ(order, expected);

    for (const char* name :
         {"mac.menu.usage.claude:acct-Home", "mac.menu.revoke.dev-", "mac.menu.pairAnIPhone",
          "mac.menu.turnBackOn", "mac.menu.dismissReplacementFailure", "mac.menu.openRemove",
          "mac.menu.get", "mac.menu.openSettings", "mac.menu.quit"}) {
        QQuickItem* item = view.find(name);
        ASSERT_NE(item, nullptr) << name;
        view.click(*item);
    }
    EXPECT_EQ(called, (std::vector<std::string>{"account claude:acct-Home", "revoke dev-", "pair",
                                                "turnBackOn", "dismiss", "remove", "get",
                                                "settings", "quit"}));
    QQuickItem* chip = view.find("mac.menu.daemonStatus");
    EXPECT_EQ(accessibleOf(chip)->text(QAccessible::Name), "duvidud stopped");
    EXPECT_EQ(accessibleOf(view.find("mac.menu.pairAnIPhone"))->text(QAccessible::Name),
              "Pair an iPhone");
    EXPECT_EQ(accessibleOf(view.find("mac.menu.openSettings"))->text(QAccessible::Name),
              "Settings");
}

TEST_F(MainMenuView, OpensTheLoginOfTheTappedRowAmongLoginsOfOneId) {
    // Two unidentified logins of one engine and label share an id, and so an identifier.
    MacLogin nearer = loginUsing(700, "Work");
    nearer.accountId.clear();
    MacLogin further = nearer;
    further.email = "other@velmor.example";
    further.reading->windows.at(0).usedPermille = 200;
    status({further, nearer});
    auto view = render();
    const std::vector<QQuickItem*> rows = view.findAll("mac.menu.usage.claude:Work");
    ASSERT_EQ(rows.size(), 2u);
    view.save("two-logins-of-one-id");

    view.click(*rows[1]);
    view.click(*rows[0]);
    std::vector<std::string> mails;
    for (const MacLogin& login : opened)
        mails.push_back(login.email);
    EXPECT_EQ(mails, (std::vector{further.email, nearer.email}));
}

/// Thirty paired phones, of which every other is connected.
std::vector<MacPairedDevice> thirtyPhones() {
    std::vector<MacPairedDevice> phones;
    for (int phone = 1; phone <= 30; ++phone)
        phones.push_back(deviceNamed("Phone " + std::to_string(phone), phone % 2 == 1));
    return phones;
}

TEST_F(MainMenuView, KeepsHeaderAndFooterInSightAndScrollsTheRestOnAShortScreen) {
    everything();
    status({loginUsing(620, "Work", "max", 42min), loginUsing(120, "Home", "pro")}, thirtyPhones(),
           false, oneOfTwoHooksInstalled(), runningTamlo());
    screenHeight = 800;
    auto view = render();
    view.save("thirty-phones");
    EXPECT_DOUBLE_EQ(view.root()->height(), 760);
    QQuickItem* scroll = view.find("mac.menu.scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), 2 * scroll->height());
    const auto bottomOf = [&](const char* name) {
        const QQuickItem* item = view.find(name);
        return item->mapToItem(view.root(), QPointF(0, item->height())).y();
    };
    EXPECT_LE(bottomOf("mac.menu.quit"), 760 - 16);
    EXPECT_LE(bottomOf("mac.menu.daemonStatus"), scroll->y());

    // Tab walks the rows below the fold into sight; the footer's buttons follow.
    QStringList order;
    while (order.size() < 40 && (order.isEmpty() || order.last() != "mac.menu.openSettings")) {
        view.pressKey(Qt::Key_Tab);
        ASSERT_NE(view.focusedItem(), nullptr);
        order << view.focusedItem()->objectName();
        if (order.last() == "mac.menu.revoke.dev-Phone 30") {
            const QQuickItem* row = view.focusedItem();
            const double top = row->mapToItem(scroll, QPointF()).y();
            EXPECT_GE(top, 0);
            EXPECT_LE(top + row->height(), scroll->height());
            view.save("thirty-phones-last-focused");
        }
    }
    EXPECT_TRUE(order.contains("mac.menu.revoke.dev-Phone 30"));
    EXPECT_EQ(order.last(), "mac.menu.openSettings");
    EXPECT_GT(scroll->property("contentY").toDouble(), 0);
    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(called.back(), "quit");
}

/// The menu is as tall as the screen it shows on allows, also after it moves to a smaller one.
TEST_F(MainMenuView, FollowsTheHeightOfItsScreen) {
    everything();
    status({loginUsing(620, "Work", "max", 42min)}, thirtyPhones(), false, oneOfTwoHooksInstalled(),
           runningTamlo());
    auto view = render();
    EXPECT_DOUBLE_EQ(view.root()->height(), 1400);
    screenHeight = smallScaledScreenHeight;
    EXPECT_DOUBLE_EQ(view.root()->height(), MacScreenHeight::maximum(smallScaledScreenHeight));
    view.save("thirty-phones-small-screen");
    const QQuickItem* quit = view.find("mac.menu.quit");
    EXPECT_LE(quit->mapToItem(view.root(), QPointF(0, quit->height())).y(),
              view.root()->height() - 16);
}

/// After a pairing the focus tells of the new phone: the pair entry until the menu lists the
/// phone, then the phone's own row, until the user moves the focus on.
TEST_F(MainMenuView, GivesTheFocusToThePhoneThatAPairingAdded) {
    everything();
    newPhone = MacNewPhone{"dev-Grace's iPhone", "Grace's iPhone"};
    auto view = render();
    const auto focused = [&] {
        QQuickItem* item = view.focusedItem();
        QAccessibleInterface* element = item ? accessibleOf(item) : nullptr;
        return element ? (element->text(QAccessible::Name) + " / " +
                          element->text(QAccessible::Description))
                             .toStdString()
                       : std::string();
    };
    EXPECT_EQ(focused(), "Pair an iPhone / Grace's iPhone is paired");
    view.save("new-phone-pair-entry");

    status({}, {deviceNamed("Ana's iPhone"), deviceNamed("Grace's iPhone")});
    EXPECT_EQ(view.focusedItem()->objectName(), "mac.menu.revoke.dev-Grace's iPhone");
    EXPECT_EQ(focused(), "Revoke Grace's iPhone · SHA256:AbCdEfGhIjKl… / Grace's iPhone is paired");
    EXPECT_TRUE(view.focusedItem()->property("visualFocus").toBool())
        << "a keyboard user sees where the focus went";
    view.save("new-phone-row");

    view.pressKey(Qt::Key_Tab);
    EXPECT_EQ(focused(), "Pair an iPhone / ");
    status({}, {deviceNamed("Ana's iPhone"), deviceNamed("Grace's iPhone")}, true);
    EXPECT_EQ(focused(), "Pair an iPhone / ") << "a later read leaves the focus where it is";
}

/// A status that changes one row leaves every other row as it was: the control that holds the
/// focus stays the same item, focused, where a keyboard user and a screen reader left it, and the
/// list stays scrolled as it was.
TEST_F(MainMenuView, KeepsTheFocusedRowThroughAStatusThatChangesAnother) {
    const std::vector<MacLogin> logins{loginUsing(620, "Work"), loginUsing(120, "Home"),
                                       loginUsing(300, "Side project")};
    std::vector<MacPairedDevice> phones = thirtyPhones();
    status(logins, phones);
    screenHeight = 800;
    auto view = render();
    QQuickItem* scroll = view.find("mac.menu.scroll");
    ASSERT_NE(scroll, nullptr);

    struct Case {
        const char* focused;
        /// The status that follows, which leaves the focused row as it is.
        std::function<void()> next;
        /// What a screen reader then reads after that line: rows that the status changed.
        const char* before;
        std::vector<std::string> then;
    };
    std::vector<MacLogin> busier = logins;
    busier[0] = loginUsing(700, "Work");
    // The tightest login comes first: a new one before the others, and Home before Work.
    const std::vector<MacLogin> reordered{loginUsing(950, "New"), loginUsing(800, "Home"),
                                          busier[0]};
    std::vector<MacPairedDevice> onePhoneOffline = phones;
    onePhoneOffline[0].connected = false;
    const Case cases[] = {
        {"mac.menu.usage.claude:acct-Home",
         [&] { status(busier, phones); },
         "read 5m ago",
         {"button: Work, Max, 30% left"}},
        // Rows come and go around it, and it moves.
        {"mac.menu.usage.claude:acct-Home",
         [&] { status(reordered, phones); },
         "read 5m ago",
         {"button: New, Max, 5% left", "button: Home, Max, 20% left", "button: Work, Max, 30% left",
          "iPhone"}},
        {"mac.menu.revoke.dev-Phone 30",
         [&] { status(reordered, onePhoneOffline); },
         "Phone 1",
         {"offline · SHA256:AbCd…UvWx"}},
    };
    for (const Case& c : cases) {
        QQuickItem* focused = view.find(c.focused);
        ASSERT_NE(focused, nullptr) << c.focused;
        focused->forceActiveFocus(Qt::TabFocusReason);
        const double scrolled = scroll->property("contentY").toDouble();
        c.next();
        EXPECT_EQ(view.focusedItem(), focused) << c.focused;
        EXPECT_TRUE(focused->hasActiveFocus()) << c.focused;
        EXPECT_TRUE(focused->property("visualFocus").toBool()) << c.focused;
        EXPECT_EQ(scroll->property("contentY").toDouble(), scrolled) << c.focused;
        const std::vector<std::string> lines = readOut(view);
        const auto before = std::ranges::find(lines, c.before);
        ASSERT_GT(std::distance(before, lines.end()), std::ptrdiff_t(c.then.size())) << c.before;
        EXPECT_EQ(std::vector(before + 1, before + 1 + std::ptrdiff_t(c.then.size())), c.then);
    }
    EXPECT_GT(scroll->property("contentY").toDouble(), 0) << "the last phone was scrolled to";
    EXPECT_EQ(view.findAll("mac.menu.usage.claude:acct-Side project").size(), 0u);
    view.save("focus-kept-through-a-status");
}

TEST_F(MainMenuView, GrowsWithoutScrollingWhileThereIsRoom) {
    everything();
    screenHeight = 1440;
    auto view = render();
    QQuickItem* scroll = view.find("mac.menu.scroll");
    EXPECT_DOUBLE_EQ(scroll->property("contentHeight").toDouble(), scroll->height());
    EXPECT_LT(view.root()->height(), 1400);
}

TEST_F(MainMenuView, ElidesALongPlanInsideItsPillAndKeepsTheLabelsRoom) {
    status({loginUsing(300, "Work", std::string(256, 'p')), loginUsing(100, "Home", "pro")});
    auto view = render();
    view.save("long-plan");
    const auto lineOf = [&](std::string_view id) {
        return view.find(std::string("mac.menu.usage.claude:acct-") + std::string(id));
    };
    QQuickItem* row = lineOf("Work");
    ASSERT_NE(row, nullptr);
    QQuickItem* pill = nullptr;
    QQuickItem* label = nullptr;
    for (QQuickItem* item : row->findChildren<QQuickItem*>()) {
        if (item->property("maximumWidth").isValid())
            pill = item;
        if (item->property("text").toString() == "Work")
            label = item;
    }
    ASSERT_NE(pill, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(pill->width(), pill->property("maximumWidth").toDouble());
    EXPECT_DOUBLE_EQ(label->width(), label->property("implicitWidth").toDouble()) << "not squeezed";
    // The pill ends before the chevron's column, which is the last 14 points before the padding.
    const double pillEnd = pill->mapToItem(row, QPointF(pill->width(), 0)).x();
    EXPECT_LE(pillEnd, row->width() - 10 - 14);
    // The plan is spoken whole.
    EXPECT_TRUE(accessibleOf(row)->text(QAccessible::Name).contains(QString(255, 'p')));
}

} // namespace
} // namespace velmor::testing
