#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"

#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacSettingsRows/MacSettingsRows.h"

#include <algorithm>
#include <utility>

namespace velmor {
namespace {

using MacSettingsRows::Check;
using MacSettingsRows::Chevron;

std::vector<MacHookStatusRow> actionable(std::vector<MacHookStatusRow> rows) {
    std::erase_if(rows, [](const MacHookStatusRow& row) { return !row.action; });
    return rows;
}

} // namespace

MacSettingsPresenter::MacSettingsPresenter(MacMenuModel& menu,
                                           MacHookInstallController& hookInstall,
                                           std::function<Inputs()> inputs, Actions actions,
                                           MacScreenHeight::VisibleHeight screenVisibleHeight)
    : menu_(menu), hookInstall_(hookInstall), inputs_(std::move(inputs)),
      actions_(std::move(actions)),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      state_([this] { return present(); }, [this] { publish(); }) {
    publish();
}

void MacSettingsPresenter::publish() {
    const State& state = state_.value();
    assignValues(values_, {{"hostName", state.hostName},
                           {"hostSuffix", state.hostSuffix},
                           {"harnessesTrailing", state.harnessesTrailing},
                           {"installAllTitle", state.installAllTitle},
                           {"installAllDisabled", state.installAllDisabled}});
    harnessRows_.assign(state.harnesses);
    hookRows_.assign(state.hooks);
    thisMacRows_.assign(state.thisMac);
}

MacSettingsPresenter::State MacSettingsPresenter::present() const {
    const Inputs inputs = inputs_();
    State state;
    state.hostName = toQString(inputs.hostName);
    state.hostSuffix =
        QStringLiteral("duvidud ") +
        (inputs.updateInputs ? toQString(inputs.updateInputs->daemonVersion) : QStringLiteral("—"));

    const std::vector<MacLogin>& logins = menu_.logins();
    const bool usageChecked = menu_.startupProbes().usageChecked;
    for (const MacLogin& login : logins)
        state.harnesses.push_back(
            MacSettingsRows::harnessRow(login, menu_.isShownInMenuBar(login), usageChecked));
    state.harnessesTrailing = localized("shown in menu · %1 of %2")
                                  .arg(qsizetype(menu_.visibleLogins().size()))
                                  .arg(qsizetype(logins.size()));

    const auto rows = MacMenuModel::hookStatusRows(menu_.hooks());
    for (const MacHookStatusRow& row : rows)
        state.hooks.push_back(MacSettingsRows::hookRow(row, hookInstall_));
    if (hookInstall_.isRunningAll())
        state.installAllTitle = localized("Installing…");
    else if (actionable(rows).size() > 1)
        state.installAllTitle = localized("Install all");
    state.installAllDisabled = hookInstall_.hasActivity();

    const auto& update = inputs.updateInputs;
    const bool reachable = menu_.daemonReachable();
    const auto tamloHealthy = menu_.tamloRowHealthy();
    const auto check = [](bool healthy) {
        return std::optional<MacSettingsRows::Trailing>(Check{healthy});
    };
    state.thisMac = {
        MacSettingsRows::thisMacRow(
            QStringLiteral("duvidud"),
            !update     ? localized("checking…")
            : reachable ? localized("running · %1").arg(toQString(update->daemonVersion))
            : menu_.statusProblem() ? localized("answering · no status")
                                    : localized("not answering"),
            update ? check(reachable) : std::nullopt),
        MacSettingsRows::thisMacRow(QStringLiteral("Tamlo"), toQString(menu_.tamloSummaryLine()),
                                    tamloHealthy ? check(*tamloHealthy) : std::nullopt),
        MacSettingsRows::thisMacRow(localized("Login Items"),
                                    inputs.loginItemsEnabled ? localized("enabled")
                                    : inputs.loginItemsRequiresApproval
                                        ? localized("requires approval")
                                        : localized("not registered"),
                                    check(inputs.loginItemsEnabled)),
        MacSettingsRows::thisMacRow(localized("Command line"),
                                    inputs.cliLinked ? QStringLiteral("~/.local/bin/duvidud")
                                                     : localized("not linked"),
                                    check(inputs.cliLinked)),
        MacSettingsRows::thisMacRow(
            QStringLiteral("iPhone"),
            localized("%1 paired").arg(qsizetype(menu_.pairedDevices().size())), Chevron{}),
    };
    return state;
}

std::optional<MacLogin> MacSettingsPresenter::login(const QString& id) const {
    const std::string wanted = id.toStdString();
    for (const MacLogin& login : menu_.logins())
        if (login.id() == wanted)
            return login;
    return std::nullopt;
}

// Each action runs from a copy: leaving the screen may destroy the presenter while it runs.

void MacSettingsPresenter::back() {
    if (const auto onBack = actions_.onBack)
        onBack();
}

void MacSettingsPresenter::openAccount(int row) {
    const std::vector<MacLogin>& logins = menu_.logins();
    if (row < 0 || std::cmp_greater_equal(row, logins.size()))
        return;
    const MacLogin login = logins[static_cast<std::size_t>(row)];
    if (const auto onOpenAccount = actions_.onOpenAccount)
        onOpenAccount(login);
}

void MacSettingsPresenter::toggleHarness(const QString& loginId, bool shown) {
    const auto found = login(loginId);
    if (const auto onToggleHarness = actions_.onToggleHarness; found && onToggleHarness)
        onToggleHarness(*found, shown);
}

void MacSettingsPresenter::installAll() {
    hookInstall_.installAll(actionable(MacMenuModel::hookStatusRows(menu_.hooks())), menu_);
}

void MacSettingsPresenter::installHook(const QString& rowId) {
    const std::string wanted = rowId.toStdString();
    for (const MacHookStatusRow& row : MacMenuModel::hookStatusRows(menu_.hooks())) {
        if (row.id() == wanted && MacSettingsRows::canSend(row, hookInstall_))
            return hookInstall_.install(row, menu_);
    }
}

} // namespace velmor
