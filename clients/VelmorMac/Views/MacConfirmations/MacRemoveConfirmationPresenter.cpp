#include "VelmorMac/Views/MacConfirmations/MacRemoveConfirmationPresenter.h"

#include "VelmorMac/Views/MacLocalized.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorPlatform/QtText.h"

namespace velmor {

MacRemoveConfirmationPresenter::MacRemoveConfirmationPresenter(
    std::function<Inputs()> inputs, Actions actions,
    MacScreenHeight::VisibleHeight screenVisibleHeight)
    : inputs_(std::move(inputs)), actions_(std::move(actions)),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      state_([this] { return present(); }, [this] { Q_EMIT changed(); }) {}

QString MacRemoveConfirmationPresenter::bodyCopy(std::int64_t pairedDeviceCount) {
    const QString sentence =
        QStringLiteral("This removes Velmor's hooks, login items, and daemon state from this Mac");
    if (pairedDeviceCount == 0)
        return sentence + QLatin1Char('.');
    return sentence + QStringLiteral(", and unpairs all ") + QString::number(pairedDeviceCount) +
           (pairedDeviceCount == 1 ? QStringLiteral(" paired device.")
                                   : QStringLiteral(" paired devices."));
}

QString MacRemoveConfirmationPresenter::stepName(MacRemovalStep step) {
    switch (step) {
    case MacRemovalStep::hooks:
        return QStringLiteral("Hooks");
    case MacRemovalStep::loginItem:
        return QStringLiteral("Velmor's login item");
    case MacRemovalStep::daemonService:
        return QStringLiteral("duvidud login service");
    case MacRemovalStep::daemonUninstall:
        return QStringLiteral("duvidud uninstall");
    case MacRemovalStep::cliLink:
        return QStringLiteral("CLI link");
    case MacRemovalStep::clearDefaults:
        break;
    }
    return QStringLiteral("Velmor's saved settings");
}

QString MacRemoveConfirmationPresenter::failureMessage(const MacRemovalFailure& failure) {
    return localized("%1: %2").arg(stepName(failure.step), toQString(failure.message));
}

QString MacRemoveConfirmationPresenter::remainingSteps(const MacRemovalOutcome& outcome) {
    QStringList names;
    for (const MacRemovalStep step : outcome.remaining())
        names << stepName(step);
    if (names.isEmpty())
        return {};
    return localized("Still remaining: %1").arg(names.join(QStringLiteral(", ")));
}

QString
MacRemoveConfirmationPresenter::hooksLeftBehind(const std::vector<std::string>& installedHooks) {
    if (installedHooks.empty())
        return localized("Velmor's hooks, wherever duvidud installed them");
    QStringList names;
    for (const std::string& name : installedHooks)
        names << toQString(name);
    return localized("Velmor's hooks for %1").arg(names.join(QStringLiteral(", ")));
}

QStringList MacRemoveConfirmationPresenter::effects() {
    return {
        QStringLiteral("Uninstalls Velmor's hooks from Claude Code and Codex, restoring your "
                       "original settings"),
        QStringLiteral("Turns off Velmor's login item and the velmord login service"),
        QStringLiteral("Purges velmord state, $HOME/.velmor, and the daemon log"),
        QStringLiteral("Removes the ~/.local/bin/duvidud command-line link"),
        QStringLiteral("Clears Velmor's own saved settings on this Mac"),
        QStringLiteral("Unpairs every paired iPhone"),
    };
}

MacRemoveConfirmationPresenter::State MacRemoveConfirmationPresenter::present() const {
    const Inputs inputs = inputs_();
    State state;
    state.bodyCopy = bodyCopy(inputs.pairedDeviceCount);
    if (inputs.failure && inputs.failure->failure) {
        state.hasFailure = true;
        state.failureMessage = failureMessage(*inputs.failure->failure);
        state.remainingSteps = remainingSteps(*inputs.failure);
        if (inputs.failure->failure->step == MacRemovalStep::hooks)
            state.withoutHooksNote =
                localized("You can remove the rest. That leaves %1 in the agents' settings.")
                    .arg(hooksLeftBehind(inputs.installedHooks));
    }
    state.isBlockedByHookInstall = inputs.isBlockedByHookInstall;
    state.isRemoved = inputs.removedLeavingHooks;
    if (state.isRemoved)
        state.leftBehindNote = localized("Left behind: %1, in the agents' settings.")
                                   .arg(hooksLeftBehind(inputs.installedHooks));
    return state;
}

// Each action runs from a copy: leaving the screen may destroy the presenter while it runs.

void MacRemoveConfirmationPresenter::cancel() {
    if (const auto onCancel = actions_.onCancel)
        onCancel();
}

void MacRemoveConfirmationPresenter::confirm() {
    if (const auto onConfirm = actions_.onConfirm; onConfirm && !isBlockedByHookInstall())
        onConfirm();
}

void MacRemoveConfirmationPresenter::confirmLeavingHooks() {
    const auto onConfirm = actions_.onConfirmLeavingHooks;
    if (onConfirm && !withoutHooksNote().isEmpty() && !isBlockedByHookInstall())
        onConfirm();
}

void MacRemoveConfirmationPresenter::quit() {
    if (const auto onQuit = actions_.onQuit; onQuit && isRemoved())
        onQuit();
}

} // namespace velmor
