#include "MacViewTest.h"
#include "MenuFixtures.h"
#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"
#include "support/MacDoubles.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;

Pane paneFor(const MacLogin& login, std::string id, std::string title, bool working = false) {
    return {.paneId = std::move(id),
            .title = std::move(title),
            .ambient = working ? AmbientState::working : AmbientState::idle,
            .usageAccountId = login.accountId};
}

/// A login with two windows, the second without a reset, as the service reports it.
MacLogin twoWindows(std::uint32_t sessionUsed, std::uint32_t weekUsed) {
    MacLogin login = loginUsing(weekUsed, "Work", "max", 30min);
    login.reading->windows.insert(
        login.reading->windows.begin(),
        {.id = "session", .label = "Session", .usedPermille = sessionUsed});
    return login;
}

/// A login that the service could not identify: its id is its engine and label, which another
/// login can carry too.
MacLogin unidentified(std::uint32_t weekUsed, std::string email = "dev@velmor.example") {
    MacLogin login = loginUsing(weekUsed, "Work");
    login.accountId.clear();
    login.email = std::move(email);
    return login;
}

struct AccountDetail : ::testing::Test {
    ManualScheduler scheduler;
    ScriptedControlClient client;
    UserDefaults defaults;
    MacMenuModel menu{scheduler, client, defaults};
    QProperty<Date> now{fixtureNow};
    std::vector<std::string> called;

    void status(const std::vector<MacLogin>& logins, std::vector<Pane> panes = {}) {
        CatalogSnapshot snapshot{.panes = std::move(panes)};
        for (const MacLogin& login : logins)
            snapshot.usageAccounts.push_back({.engine = login.engine,
                                              .accountId = login.accountId,
                                              .label = login.label,
                                              .plan = login.plan,
                                              .reading = login.reading,
                                              .email = login.email});
        menu.apply(snapshot, {}, false);
    }

    std::unique_ptr<MacAccountDetailPresenter> presenter(const MacLogin& login) {
        return std::make_unique<MacAccountDetailPresenter>(
            menu, login, [this] { return now.value(); },
            MacAccountActions{
                .onBack = [this] { called.push_back("back"); },
                .onToggleMenuBar =
                    [this](bool shown) { called.push_back(shown ? "show" : "hide"); }},
            [this] { return screenHeight; });
    }

    /// The usable height of the screen; one that holds every state but the longest lists.
    std::optional<double> screenHeight = 1440;
};

TEST_F(AccountDetail, ReadsTheLoginFreshFromTheModelAndFallsBackToTheRoutesCopy) {
    const MacLogin opened = twoWindows(100, 200);
    status({opened});
    auto account = presenter(opened);
    int changes = 0;
    QObject::connect(account.get(), &MacAccountDetailPresenter::screenChanged, [&] { ++changes; });
    EXPECT_EQ(account->value().windows.at(1).leftText, "80% left");

    // A later read changes the login under the same id: the open screen follows it.
    status({twoWindows(100, 900)});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(account->value().windows.at(1).leftText, "10% left");

    // The login has gone from the service: the screen keeps the copy it was opened with.
    status({});
    EXPECT_EQ(account->value().windows.at(1).leftText, "80% left");
    EXPECT_EQ(account->value().label, "Work");
}

TEST_F(AccountDetail, KeepsItsLoginAmongLoginsOfOneId) {
    const MacLogin home = unidentified(200, "home@velmor.example");
    const MacLogin away = unidentified(600, "away@velmor.example");
    status({home, away});
    ASSERT_EQ(menu.logins().at(1).email, home.email)
        << "the login further from its limit is second";
    auto account = presenter(home);
    EXPECT_EQ(account->value().email, "home@velmor.example");
    EXPECT_EQ(account->value().windows.at(0).leftText, "80% left");

    // A later read puts it first: the screen follows the login, not its place.
    status({unidentified(950, "home@velmor.example"), away});
    EXPECT_EQ(account->value().email, "home@velmor.example");
    EXPECT_EQ(account->value().windows.at(0).leftText, "5% left");

    // Gone while the other stays: the copy that the screen was opened with.
    status({away});
    EXPECT_EQ(account->value().email, "home@velmor.example");
    EXPECT_EQ(account->value().windows.at(0).leftText, "80% left");
}

TEST_F(AccountDetail, KeepsItsLoginWhenAnotherComesToShareItsId) {
    status({unidentified(200, "home@velmor.example")});
    auto account = presenter(menu.logins().at(0));

    // Another login of that engine and label signs in, nearer its limit and so first.
    status({unidentified(600, "away@velmor.example"), unidentified(300, "home@velmor.example")});
    EXPECT_EQ(account->value().email, "home@velmor.example");
    EXPECT_EQ(account->value().windows.at(0).leftText, "70% left");

    // Alone with its id again, the id finds it, also on another plan.
    MacLogin upgraded = unidentified(400, "home@velmor.example");
    upgraded.plan = "pro";
    status({upgraded});
    EXPECT_EQ(account->value().windows.at(0).leftText, "60% left");
}

TEST_F(AccountDetail, TellsLoginsThatDifferOnlyInTheirReadingsApartByTheirPlace) {
    const MacLogin further = unidentified(100);
    status({further, unidentified(700)});
    auto account = presenter(further);
    EXPECT_EQ(account->value().windows.at(0).leftText, "90% left");

    status({unidentified(150), unidentified(750)});
    EXPECT_EQ(account->value().windows.at(0).leftText, "85% left");
}

TEST_F(AccountDetail, WordsEachWindowAndClampsItsBar) {
    struct Case {
        std::uint32_t used;
        const char* left;
        double fraction;
    };
    for (const Case& c : {Case{0, "100% left", 1.0}, Case{250, "75% left", 0.75},
                          Case{1000, "0% left", 0.0}, Case{4'000'000'000u, "0% left", 0.0}}) {
        const MacLogin login = twoWindows(c.used, 0);
        status({login});
        const auto window = presenter(login)->value().windows.at(0);
        EXPECT_EQ(window.leftText, c.left);
        EXPECT_DOUBLE_EQ(window.leftFraction, c.fraction);
        EXPECT_EQ(window.identifier, "mac.account.window.session");
        EXPECT_TRUE(window.resetCopy.isEmpty());
        EXPECT_EQ(
            window.accessibleLabel,
            QStringLiteral("Session, %1 percent left").arg(QString(c.left).section('%', 0, 0)));
    }
    const MacLogin login = twoWindows(0, 0);
    status({login});
    auto account = presenter(login);
    EXPECT_EQ(account->value().windows.at(1).accessibleLabel,
              "Week, 100 percent left, Resets in 30 min");
    EXPECT_EQ(account->value().sourceLine, "oauth · cli");
    EXPECT_EQ(account->value().ageCopy, "read 5m ago");
    now = fixtureNow + 3h;
    EXPECT_EQ(account->value().ageCopy, "read 3h ago");
}

TEST_F(AccountDetail, ShowsALoginWithoutAReadingAsItsBareSourceLine) {
    const MacLogin login = loginUsing(std::nullopt, "Home", "");
    status({login});
    auto account = presenter(login);
    EXPECT_TRUE(account->value().windows.empty());
    EXPECT_EQ(account->value().sourceLine, " · cli");
    EXPECT_TRUE(account->value().ageCopy.isEmpty());
    EXPECT_TRUE(account->value().planPill.isEmpty());
    EXPECT_TRUE(account->value().agents.empty());
}

TEST_F(AccountDetail, ListsTheAgentsThatRunUnderTheLogin) {
    const MacLogin login = twoWindows(0, 0);
    MacLogin other = loginUsing(1, "Other");
    status({login, other}, {paneFor(login, "p1", "fix the parser", true), paneFor(other, "p2", "x"),
                            paneFor(login, "p3", "   ")});
    auto account = presenter(login);
    const auto& agents = account->value().agents;
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(account->value().agentsTitle, "Agents on this Mac · 2");
    EXPECT_EQ(agents[0].identifier, "mac.account.agent.p1");
    EXPECT_EQ(agents[0].accessibleLabel, "fix the parser, Working");
    EXPECT_TRUE(agents[0].working);
    EXPECT_EQ(agents[1].title, "Untitled pane");
    EXPECT_EQ(agents[1].stateLabel, "Idle");
    EXPECT_TRUE(agents[1].tokensLine.isEmpty());
}

TEST(MacAccountScreen, CountsTokensInPlainDecimalUpToTheLargestCount) {
    MacAccountDetail detail{.login = loginUsing(1)};
    detail.agents = {{.paneId = "p", .title = "t", .tokensUsed = UINT64_MAX},
                     {.paneId = "q", .title = "u", .tokensUsed = 1234567}};
    const auto screen = MacAccountScreen::of(detail, true);
    EXPECT_EQ(screen.agents[0].tokensLine, "18446744073709551615 tokens used");
    EXPECT_EQ(screen.agents[1].tokensLine, "1234567 tokens used");
}

TEST_F(AccountDetail, MirrorsTheMenuBarSettingAndReportsTheSwitch) {
    const MacLogin login = twoWindows(0, 0);
    status({login});
    menu.setShownInMenuBar(false, login);
    auto account = presenter(login);
    EXPECT_FALSE(account->value().shownInMenuBar);
    account->toggleMenuBar(true);
    EXPECT_EQ(called, std::vector<std::string>{"show"});
    EXPECT_FALSE(account->value().shownInMenuBar) << "until the model says otherwise";
    menu.setShownInMenuBar(true, login);
    EXPECT_TRUE(account->value().shownInMenuBar);
    account->back();
    EXPECT_EQ(called, (std::vector<std::string>{"show", "back"}));
}

constexpr const char* accountView = R"(
    import QtQuick
    import VelmorMacViews
    Rectangle {
        required property MacAccountDetailPresenter presenter
        implicitWidth: view.implicitWidth
        implicitHeight: view.implicitHeight
        color: MacBoardRawColor.popover
        MacAccountDetailView { id: view; presenter: parent.presenter }
    })";

struct AccountDetailView : AccountDetail {
    std::unique_ptr<MacAccountDetailPresenter> shown;

    RenderedView render(const MacLogin& login) {
        shown = presenter(login);
        return macView(accountView, {{"presenter", QVariant::fromValue(shown.get())}});
    }
};

TEST_F(AccountDetailView, DrawsEveryState) {
    MacLogin login = twoWindows(250, 620);
    status({login}, {paneFor(login, "p1", "fix the parser", true), paneFor(login, "p2", "review"),
                     paneFor(login, "p3",
                             "write the release notes for the next version of "
                             "the application, with every change")});
    render(login).save("full");

    const MacLogin bare = loginUsing(std::nullopt, "Home", "");
    MacLogin noMail = bare;
    noMail.email.clear();
    status({noMail});
    render(noMail).save("no-reading-no-mail");

    MacLogin markup = twoWindows(1000, 4'000'000'000u);
    markup.label =
        "<b>Team</b> login with a name that goes on <img src=\"https://velmor.example/x\">";
    markup.email = "a.person.with.a.very.long.address@subdomain.velmor.example";
    markup.plan = "enterprise";
    status({markup}, {paneFor(markup, "p1", "<i>one</i>", false)});
    auto view = render(markup);
    view.save("long-and-markup");
    EXPECT_EQ(view.root()->width(), 340);
}

TEST_F(AccountDetailView, ReachesItsControlsByTabAndReportsThem) {
    const MacLogin login = twoWindows(250, 620);
    status({login}, {paneFor(login, "p1", "fix the parser", true)});
    menu.setShownInMenuBar(false, login);
    auto view = render(login);
    view.pressKey(Qt::Key_Tab);
    ASSERT_NE(view.focusedItem(), nullptr);
    EXPECT_EQ(accessibleOf(view.focusedItem())->text(QAccessible::Name), "Back, Work");
    view.pressKey(Qt::Key_Tab);
    ASSERT_NE(view.focusedItem(), nullptr);
    EXPECT_EQ(view.focusedItem()->objectName(), "mac.account.showInMenuBar");
    view.save("focus-switch");
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(called, std::vector<std::string>{"show"});
    EXPECT_FALSE(view.focusedItem()->property("checked").toBool()) << "the switch shows the model";
    menu.setShownInMenuBar(true, login);
    EXPECT_TRUE(view.focusedItem()->property("checked").toBool());

    QAccessibleInterface* toggle = accessibleOf(view.find("mac.account.showInMenuBar"));
    EXPECT_EQ(toggle->text(QAccessible::Name), "Show in menu bar");
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_TRUE(toggle->state().checkable);
    EXPECT_TRUE(toggle->state().checked);
    EXPECT_EQ(accessibleOf(view.find("mac.account.window.week"))->text(QAccessible::Name),
              "Week, 38 percent left, Resets in 30 min");
    EXPECT_EQ(accessibleOf(view.find("mac.account.agent.p1"))->text(QAccessible::Name),
              "fix the parser, Working");

    QQuickItem* left = view.find("mac.account.window.session")->findChild<QQuickItem*>("left");
    ASSERT_NE(left, nullptr);
    EXPECT_DOUBLE_EQ(left->width(), 0.75 * left->parentItem()->width());

    view.click(*view.root()->findChild<QQuickItem*>("mac.account.showInMenuBar"));
    EXPECT_EQ(called, (std::vector<std::string>{"show", "hide"}));
    view.pressKey(Qt::Key_Backtab);
    view.pressKey(Qt::Key_Return);
    EXPECT_EQ(called.back(), "back");
}

TEST_F(AccountDetailView, KeepsTheHeaderInSightAndScrollsManyAgents) {
    const MacLogin login = twoWindows(250, 620);
    std::vector<Pane> panes;
    for (int pane = 1; pane <= 30; ++pane)
        panes.push_back(paneFor(login, "p" + std::to_string(pane), "agent " + std::to_string(pane),
                                pane % 3 == 0));
    status({login}, panes);
    screenHeight = 700;
    auto view = render(login);
    view.save("thirty-agents");
    EXPECT_DOUBLE_EQ(view.root()->height(), 660);
    QQuickItem* scroll = view.find("mac.account.scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    EXPECT_GE(scroll->y(), 16 + 44) << "below the header";
}

/// A status that changes a window and one agent leaves every other row as it was, and the list
/// scrolled as it was, where a screen reader left its place.
TEST_F(AccountDetailView, KeepsTheOtherRowsAndTheScrollThroughAStatus) {
    const MacLogin login = twoWindows(250, 620);
    std::vector<Pane> panes;
    for (int pane = 1; pane <= 30; ++pane)
        panes.push_back(
            paneFor(login, "p" + std::to_string(pane), "agent " + std::to_string(pane)));
    status({login}, panes);
    screenHeight = 700;
    auto view = render(login);
    QQuickItem* scroll = view.find("mac.account.scroll");
    ASSERT_NE(scroll, nullptr);
    scroll->setProperty("contentY", 400);
    QQuickItem* session = view.find("mac.account.window.session");
    QQuickItem* agent = view.find("mac.account.agent.p20");
    ASSERT_NE(session, nullptr);
    ASSERT_NE(agent, nullptr);

    panes[4].ambient = AmbientState::working;
    status({twoWindows(250, 700)}, panes);
    EXPECT_EQ(view.find("mac.account.window.session"), session);
    EXPECT_EQ(view.find("mac.account.agent.p20"), agent);
    EXPECT_EQ(scroll->property("contentY").toDouble(), 400);
    EXPECT_EQ(accessibleOf(view.find("mac.account.window.week"))->text(QAccessible::Name),
              "Week, 30 percent left, Resets in 30 min");
    EXPECT_EQ(accessibleOf(view.find("mac.account.agent.p5"))->text(QAccessible::Name),
              "agent 5, Working");
}

TEST_F(AccountDetailView, ElidesALongPlanInsideItsPill) {
    const MacLogin login = loginUsing(300, "Work", std::string(256, 'p'));
    status({login});
    auto view = render(login);
    view.save("long-plan");
    QQuickItem* pill = nullptr;
    for (QQuickItem* item : view.root()->findChildren<QQuickItem*>())
        if (item->property("maximumWidth").isValid())
            pill = item;
    ASSERT_NE(pill, nullptr);
    EXPECT_DOUBLE_EQ(pill->width(), pill->property("maximumWidth").toDouble());
    EXPECT_LE(pill->mapToItem(view.root(), QPointF(pill->width(), 0)).x(), 340 - 16);
}

} // namespace
} // namespace velmor::testing
