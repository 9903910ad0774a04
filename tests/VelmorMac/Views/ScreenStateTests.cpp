#include "MacViewTest.h"
#include "MenuFixtures.h"
#include "SettingsFixtures.h"
#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacScreenState.h"
#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <array>

namespace velmor::testing {
namespace {

// These tests matter most under the sanitizers and valgrind, which see a binding's list of
// dependencies move while Qt walks it.

struct Sum {
    int total = 0;
    bool operator==(const Sum&) const = default;
};

TEST(MacScreenState, FollowsAPresentationThatComesToReadMoreValues) {
    // Four values always, then as many more as `count` says.
    std::array<QProperty<int>, 40> values;
    QProperty<std::size_t> count{1};
    int changes = 0;
    MacScreenState<Sum> sum(
        [&] {
            Sum sum;
            const std::size_t more = count.value();
            for (std::size_t i = 0; i < 4 + more; ++i)
                sum.total += values[i].value();
            return sum;
        },
        [&] { ++changes; });
    EXPECT_EQ(sum.value().total, 0);

    {
        const UpdateGroup group;
        count = 30;
        values[0] = 1;
    }
    EXPECT_EQ(sum.value().total, 1);
    count = 1;
    values[4] = 2;
    count = 36;
    values[39] = 3;
    EXPECT_EQ(sum.value().total, 6);
    EXPECT_EQ(changes, 3);
}

/// Every screen that follows the menu model, each drawn as the popover shows it, while a status
/// arrives that makes it read more of the models than before: the logins' visibility, the hooks'
/// installs, the panes.
struct BoundScreens : SettingsModels {
    QProperty<Date> now{fixtureNow};
    QProperty<std::optional<MacUpdateInputs>> update;
    QProperty<bool> updaterStarted{false};
    QProperty<std::optional<MacReplacementFailure>> failure;
    QProperty<bool> failureDismissed{false};

    /// The root view's inputs, read as it works them out: the banner and the failure only once
    /// there is something to show.
    MacMenuInputs menuInputs() {
        return {.setupScreen = [] { return MacSetupModel::Screen(MacSetupModel::Screen::Setup{}); },
                .updateInputs = [this] { return update.value(); },
                .updateBanner =
                    [this] {
                        const auto inputs = update.value();
                        return inputs && updaterStarted.value()
                                   ? std::optional("Velmor " + inputs->latestVersion)
                                   : std::nullopt;
                    },
                .hostName = [] { return std::string("studio.local"); },
                .now = [this] { return now.value(); },
                .replacementFailure =
                    [this] {
                        return failure.value() && !failureDismissed.value() ? failure.value()
                                                                            : std::nullopt;
                    }};
    }

    /// A status with `logins` logins and as many hook profiles, and what the root view adds.
    void everything(std::size_t logins) {
        std::vector<UsageAccount> accounts{accountNamed("Work", 420)};
        std::vector<HookProfile> hooks;
        for (std::size_t i = 1; i < logins; ++i)
            accounts.push_back(accountNamed("Home " + std::to_string(i), std::nullopt));
        for (std::size_t i = 0; i < logins; ++i)
            hooks.push_back(hookProfile(i % 2 ? HookEngine::codex : HookEngine::claude,
                                        "/h/" + std::to_string(i), HookInstallState::none));
        const UpdateGroup group;
        show(std::move(accounts), std::move(hooks), 1);
        update = MacUpdateInputs{"1.4.2", "1.5.0", true};
        updaterStarted = true;
        failure = MacReplacementFailure{MacReplacementStep::restart, "exited with 5"};
    }
};

TEST_F(BoundScreens, FollowAStatusThatMakesThemReadMore) {
    MacMenuPresenter menuPresenter(menu, menuInputs(), {});
    auto menuView = macView("import VelmorMacViews\nMacMenuView {}",
                            {{"presenter", QVariant::fromValue(&menuPresenter)}});
    const MacLogin work{.engine = "claude", .accountId = "acct-Work", .label = "Work"};
    MacAccountDetailPresenter accountPresenter(menu, work, [this] { return now.value(); }, {});
    auto accountView = macView("import VelmorMacViews\nMacAccountDetailView {}",
                               {{"presenter", QVariant::fromValue(&accountPresenter)}});
    MacSettingsPresenter settingsPresenter(
        menu, hookInstall, [] { return MacSettingsPresenter::Inputs{}; }, {}, [] { return 900.0; });
    auto settingsView = macView("import VelmorMacViews\nMacSettingsView {}",
                                {{"presenter", QVariant::fromValue(&settingsPresenter)}});

    for (const std::size_t logins : {2, 100}) {
        everything(logins);
        EXPECT_EQ(menuPresenter.value().usageRows.size(), logins);
        EXPECT_TRUE(menuPresenter.value().replacementFailureLine);
        EXPECT_EQ(accountPresenter.value().windows.size(), 1u);
        EXPECT_EQ(settingsPresenter.hooks().size(), logins);
        EXPECT_EQ(settingsPresenter.installAllTitle(), "Install all");
    }
    menuView.save("bound-menu");
    accountView.save("bound-account");
    settingsView.save("bound-settings");
}

} // namespace
} // namespace velmor::testing
