#include "MenuFixtures.h"
#include "SettingsFixtures.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacSettingsRows/MacSettingsRows.h"
#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"

#include <QGuiApplication>

#include <QSignalSpy>

namespace velmor::testing {
namespace {

using Reply = LocalControlResult;
using Inputs = MacSettingsPresenter::Inputs;

TEST(MacSettingsRows, SumsUpEachLoginsSignInUnderItsLabel) {
    MacLogin needsAuth = loginUsing(300, "Auth");
    needsAuth.reading->status = UsageStatus::usageNeedsAuth;
    const auto without = [](MacLogin login, std::string email, std::string plan) {
        login.email = std::move(email);
        login.plan = std::move(plan);
        return login;
    };
    struct Case {
        MacLogin login;
        bool usageChecked;
        QString subline;
        QString suffix;
        bool isEmail;
    };
    const Case cases[] = {
        {needsAuth, true, "not signed in", "", false},
        {loginUsing(300, "Work", "pro"), true, "dev@velmor.example", " · Pro", true},
        {without(loginUsing(300), "dev@velmor.example", ""), true, "dev@velmor.example", "", true},
        {without(loginUsing(300), "", "team"), true, "Team", "", false},
        {without(loginUsing(300), "", ""), true, "signed in", "", false},
        {loginUsing(std::nullopt), false, "checking…", "", false},
        {loginUsing(std::nullopt), true, "dev@velmor.example", "", true},
        {without(loginUsing(std::nullopt), "", "max"), true, "Max", "", false},
        {without(loginUsing(std::nullopt), "", ""), true, "no reading yet", "", false},
    };
    for (const Case& sample : cases) {
        const auto row = MacSettingsRows::harnessRow(sample.login, true, sample.usageChecked);
        EXPECT_EQ(row.subline, sample.subline);
        EXPECT_EQ(row.sublinePlanSuffix, sample.suffix) << row.subline.toStdString();
        EXPECT_EQ(row.sublineIsEmail, sample.isEmail) << row.subline.toStdString();
        // The spoken label says what the subline shows, as the model words it.
        EXPECT_EQ(row.accessibleLabel.toStdString(),
                  sample.login.label + ", " + sample.login.signInSubline(sample.usageChecked));
    }
}

TEST(MacSettingsRows, NamesAHarnessRowAndItsSwitchByTheLogin) {
    MacLogin login = loginUsing(300, "<b>Work</b> %2");
    const auto row = MacSettingsRows::harnessRow(login, false, true);
    EXPECT_EQ(row.identifier, "mac.settings.harness.claude:acct-<b>Work</b> %2");
    EXPECT_EQ(row.switchIdentifier, "mac.settings.showInMenu.claude:acct-<b>Work</b> %2");
    EXPECT_EQ(row.switchLabel, "Shown in menu bar for <b>Work</b> %2");
    EXPECT_EQ(row.accessibleLabel, "<b>Work</b> %2, dev@velmor.example · Max");
    EXPECT_FALSE(row.shown);
}

TEST(MacSettingsRows, SaysWhatAThisMacRowShows) {
    using MacSettingsRows::thisMacRow;
    const auto row = thisMacRow("Login Items", "enabled", MacSettingsRows::Check{true});
    EXPECT_EQ(row.identifier, "mac.settings.thisMac.login items");
    EXPECT_EQ(row.accessibleLabel, "Login Items enabled");
    EXPECT_EQ(row.trailing, "healthy");
    EXPECT_EQ(thisMacRow("A", "b", MacSettingsRows::Check{false}).trailing, "attention");
    EXPECT_EQ(thisMacRow("A", "b", MacSettingsRows::Chevron{}).trailing, "chevron");
    EXPECT_EQ(thisMacRow("A", "b", std::nullopt).trailing, "");
    EXPECT_NE(MacSettingsRows::Trailing(MacSettingsRows::Check{true}),
              MacSettingsRows::Trailing(MacSettingsRows::Check{false}));
}

using MacSettingsHookRows = SettingsModels;

TEST_F(MacSettingsHookRows, FollowTheControllerFromRestingToDoneOrFailed) {
    const MacHookStatusRow install(
        "Codex", {hookProfile(HookEngine::codex, "/h/.codex", HookInstallState::none)});
    const MacHookStatusRow update(
        "Claude", {hookProfile(HookEngine::claude, "/h/.claude", HookInstallState::outdated)});
    auto row = MacSettingsRows::hookRow(install, hookInstall);
    EXPECT_EQ(row.identifier, "mac.settings.hook.codex");
    EXPECT_EQ(row.pillIdentifier, "mac.settings.hook.codex:/h/.codex.action");
    EXPECT_EQ(row.errorIdentifier, "mac.settings.hook.codex:/h/.codex.error");
    EXPECT_EQ(row.status, "not installed");
    EXPECT_EQ(row.pillTitle, "Install");
    EXPECT_EQ(row.pillLabel, "Install hooks for Codex");
    EXPECT_FALSE(row.pillDisabled);
    EXPECT_EQ(row.slot, MacSettingsRows::SlotIcon::warning);
    EXPECT_EQ(row.accessibleLabel, "Codex not installed");

    hookInstall.install(install, menu);
    hookInstall.install(update, menu);
    row = MacSettingsRows::hookRow(install, hookInstall);
    EXPECT_EQ(row.status, "installing…");
    EXPECT_EQ(row.pillTitle, "Installing…");
    EXPECT_TRUE(row.pillDisabled);
    EXPECT_EQ(row.slot, MacSettingsRows::SlotIcon::sending);
    EXPECT_FALSE(MacSettingsRows::canSend(install, hookInstall));
    EXPECT_EQ(MacSettingsRows::hookRow(update, hookInstall).status, "updating…");
    EXPECT_EQ(MacSettingsRows::hookRow(update, hookInstall).pillTitle, "Updating…");

    client.answer(Reply::Outcome{});
    client.answer(Reply::Refused{.message = "<i>profile is read-only</i>"});
    row = MacSettingsRows::hookRow(install, hookInstall);
    EXPECT_EQ(row.status, "installed");
    EXPECT_EQ(row.pillTitle, "");
    EXPECT_EQ(row.slot, MacSettingsRows::SlotIcon::healthy);
    const auto failed = MacSettingsRows::hookRow(update, hookInstall);
    EXPECT_EQ(failed.status, "needs update");
    EXPECT_EQ(failed.pillTitle, "Update");
    EXPECT_FALSE(failed.pillDisabled);
    EXPECT_EQ(failed.error, "<i>profile is read-only</i>");
}

TEST_F(MacSettingsHookRows, OfferNoPillWithoutAnAction) {
    for (const auto state : {HookInstallState::installed, HookInstallState::unspecified}) {
        const MacHookStatusRow source("Claude", {hookProfile(HookEngine::claude, "/c", state)});
        const auto row = MacSettingsRows::hookRow(source, hookInstall);
        EXPECT_EQ(row.pillTitle, "");
        EXPECT_EQ(row.slot, state == HookInstallState::installed
                                ? MacSettingsRows::SlotIcon::healthy
                                : MacSettingsRows::SlotIcon::warning);
    }
}

struct MacSettingsScreen : SettingsModels {
    MacSettingsPresenter presenter(std::optional<double> screenHeight = 900) {
        return {menu,
                hookInstall,
                [this] { return inputs.value(); },
                {[this] { ++backs; },
                 [this](const MacLogin& login) { opened.push_back(login.label); },
                 [this](const MacLogin& login, bool shown) {
                     toggled.push_back(login.label + (shown ? " on" : " off"));
                 }},
                [screenHeight] { return screenHeight; }};
    }

    /// The row's texts, by name.
    std::map<std::string, std::string> thisMacRow(const MacSettingsPresenter& screen, int index) {
        std::map<std::string, std::string> texts;
        const QVariantMap row = screen.thisMac().at(index).toVariant();
        for (auto field = row.begin(); field != row.end(); ++field)
            texts[field.key().toStdString()] = field.value().toString().toStdString();
        return texts;
    }

    QProperty<Inputs> inputs{Inputs{.hostName = "studio.local"}};
    int backs = 0;
    std::vector<std::string> opened;
    std::vector<std::string> toggled;
};

TEST_F(MacSettingsScreen, CountsTheLoginsShownInTheMenu) {
    auto screen = presenter();
    EXPECT_EQ(screen.harnessesTrailing(), "shown in menu · 0 of 0");
    EXPECT_TRUE(screen.harnesses().empty());

    QSignalSpy added(screen.harnessModel(), &QAbstractItemModel::rowsInserted);
    show({accountNamed("a", 100), accountNamed("b", 200), accountNamed("c", std::nullopt)});
    menu.setShownInMenuBar(false, menu.logins().at(1));
    EXPECT_EQ(added.count(), 1) << "the view is told of all three rows at once";
    EXPECT_EQ(screen.harnessesTrailing(), "shown in menu · 2 of 3");
    ASSERT_EQ(screen.harnesses().size(), 3u);
    EXPECT_FALSE(screen.harnesses().at(1).shown) << "still listed";

    screen.openAccount(2);
    screen.toggleHarness("claude:acct-b", true);
    screen.openAccount(3);
    screen.openAccount(-1);
    EXPECT_EQ(opened, std::vector<std::string>{"c"});
    EXPECT_EQ(toggled, std::vector<std::string>{"b on"});
}

TEST_F(MacSettingsScreen, OffersInstallAllForMoreThanOneRowWithAnAction) {
    auto screen = presenter();
    const auto none = hookProfile(HookEngine::claude, "/a", HookInstallState::none);
    const auto outdated = hookProfile(HookEngine::codex, "/b", HookInstallState::outdated);
    const auto installed = hookProfile(HookEngine::codex, "/c", HookInstallState::installed);

    show({}, {none, installed});
    EXPECT_EQ(screen.installAllTitle(), "");
    show({}, {none, installed, outdated});
    EXPECT_EQ(screen.installAllTitle(), "Install all");
    EXPECT_FALSE(screen.installAllDisabled());

    screen.installHook("claude:/a");
    EXPECT_EQ(screen.installAllTitle(), "Install all");
    EXPECT_TRUE(screen.installAllDisabled()) << "a row is sending";
    client.answer(Reply::Outcome{});
    EXPECT_TRUE(screen.installAllDisabled()) << "a row is done until the refresh";
    scheduler.runUntilIdle();
    client.answer(Reply::Status{.snapshot = {.hooks = HookStatus{{installed, outdated}}}});
    EXPECT_FALSE(screen.installAllDisabled());

    show({}, {none, installed, outdated});
    screen.installAll();
    EXPECT_EQ(screen.installAllTitle(), "Installing…");
    EXPECT_TRUE(screen.installAllDisabled());
    screen.installAll();
    screen.installHook("codex:/b");
    ASSERT_EQ(client.waiting.size(), 1u) << "one row after another";
    client.answer(Reply::Outcome{});
    ASSERT_EQ(client.waiting.size(), 1u);
    client.answer(Reply::Outcome{});
    scheduler.runUntilIdle();
    client.answer(Reply::Status{});
    EXPECT_EQ(screen.installAllTitle(), "");
    EXPECT_FALSE(screen.installAllDisabled());
    EXPECT_EQ(client.requests.size(), 5u) << "one install and its refresh, then two and one";
}

TEST_F(MacSettingsScreen, TellsTheStateOfThisMac) {
    auto screen = presenter();
    EXPECT_EQ(screen.hostSuffix(), "duvidud —");
    EXPECT_EQ(thisMacRow(screen, 0)["value"], "checking…");
    EXPECT_EQ(thisMacRow(screen, 0)["trailing"], "");
    EXPECT_EQ(thisMacRow(screen, 1)["value"], "not found");
    EXPECT_EQ(thisMacRow(screen, 1)["trailing"], "attention");
    EXPECT_EQ(thisMacRow(screen, 2)["value"], "not registered");
    EXPECT_EQ(thisMacRow(screen, 2)["trailing"], "attention");
    EXPECT_EQ(thisMacRow(screen, 3)["value"], "not linked");
    EXPECT_EQ(thisMacRow(screen, 4)["value"], "0 paired");
    EXPECT_EQ(thisMacRow(screen, 4)["trailing"], "chevron");
    EXPECT_EQ(thisMacRow(screen, 4)["identifier"], "mac.settings.thisMac.iphone");

    inputs = Inputs{.updateInputs = MacUpdateInputs{.daemonVersion = "2.1.0"},
                    .hostName = "studio.local",
                    .loginItemsRequiresApproval = true};
    EXPECT_EQ(screen.hostSuffix(), "duvidud 2.1.0");
    EXPECT_EQ(thisMacRow(screen, 0)["value"], "not answering");
    EXPECT_EQ(thisMacRow(screen, 0)["trailing"], "attention");
    EXPECT_EQ(thisMacRow(screen, 2)["value"], "requires approval");

    show({}, {}, 3);
    inputs = Inputs{.updateInputs = MacUpdateInputs{.daemonVersion = "2.1.0"},
                    .loginItemsEnabled = true,
                    .cliLinked = true};
    EXPECT_EQ(thisMacRow(screen, 0)["value"], "running · 2.1.0");
    EXPECT_EQ(thisMacRow(screen, 0)["trailing"], "healthy");
    EXPECT_EQ(thisMacRow(screen, 1)["value"], "running · 0.9.1");
    EXPECT_EQ(thisMacRow(screen, 1)["trailing"], "healthy");
    EXPECT_EQ(thisMacRow(screen, 2)["value"], "enabled");
    EXPECT_EQ(thisMacRow(screen, 2)["trailing"], "healthy");
    EXPECT_EQ(thisMacRow(screen, 3)["value"], "~/.local/bin/duvidud");
    EXPECT_EQ(thisMacRow(screen, 4)["value"], "3 paired");

    screen.back();
    EXPECT_EQ(backs, 1);
}

TEST(MacSettingsPresenter, GrowsNoTallerThanTheScreenLeaves) {
    EXPECT_EQ(MacScreenHeight::maximum(1000), 960);
    EXPECT_EQ(MacScreenHeight::maximum(340), 300);
    EXPECT_EQ(MacScreenHeight::maximum(320), 300);
    EXPECT_EQ(MacScreenHeight::maximum(-5e9), 300);
    EXPECT_EQ(MacScreenHeight::maximum(std::nullopt), 760);
    EXPECT_EQ(MacScreenHeight::maximum(std::numeric_limits<double>::quiet_NaN()), 760);
    ASSERT_TRUE(MacScreenHeight::visibleHeight(QGuiApplication::primaryScreen()));
}

} // namespace
} // namespace velmor::testing
