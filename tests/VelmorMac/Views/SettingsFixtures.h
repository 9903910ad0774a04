#pragma once

#include "VelmorKit/Mac/Local/MacHookInstallController.h"
#include "support/MacDoubles.h"

#include <gtest/gtest.h>

namespace velmor::testing {

inline UsageAccount accountNamed(std::string label, std::optional<std::uint32_t> usedPermille,
                                 std::string email = "dev@velmor.example",
                                 std::string plan = "pro") {
    UsageAccount account{
        .engine = "claude", .accountId = "acct-" + label, .label = label, .plan = plan};
    account.email = std::move(email);
    if (usedPermille)
        account.reading =
            UsageReading{.headlineId = "w", .windows = {{"w", "Week", *usedPermille}}};
    return account;
}

inline HookProfile hookProfile(HookEngine engine, std::string path, HookInstallState state) {
    return {.engine = engine, .profilePath = std::move(path), .state = state, .hookSetVersion = 4};
}

/// The menu model and the hook-install controller over a service that the test answers.
struct SettingsModels : ::testing::Test {
    /// The status of a service that has checked everything, with these logins and hooks.
    void show(std::vector<UsageAccount> accounts, std::vector<HookProfile> hooks = {},
              std::size_t devices = 0) {
        CatalogSnapshot snapshot{.usageAccounts = std::move(accounts)};
        snapshot.hooks = HookStatus{std::move(hooks)};
        snapshot.tamlo =
            TamloState{.state = TamloStateValue::Running{}, .installedVersion = "0.9.1"};
        std::vector<LocalDevice> paired(devices);
        menu.apply(snapshot, paired, false);
    }

    ManualScheduler scheduler;
    ScriptedControlClient client;
    UserDefaults defaults;
    MacMenuModel menu{scheduler, client, defaults};
    MacHookInstallController hookInstall;
};

} // namespace velmor::testing
