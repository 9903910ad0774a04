#include "VelmorMac/Views/MacConfirmations/MacRevokeConfirmationPresenter.h"

#include "VelmorMac/Views/MacLocalized.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorPlatform/QtText.h"

namespace velmor {

MacRevokeConfirmationPresenter::MacRevokeConfirmationPresenter(
    std::function<Inputs()> inputs, Actions actions,
    MacScreenHeight::VisibleHeight screenVisibleHeight)
    : inputs_(std::move(inputs)), actions_(std::move(actions)),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      state_([this] { return present(); }, [this] { Q_EMIT changed(); }) {}

QString MacRevokeConfirmationPresenter::line(const MacPairedDevice& device) {
    return localized("%1 loses access to this Mac immediately.")
        .arg(toQString(device.revokeName()));
}

MacRevokeConfirmationPresenter::State MacRevokeConfirmationPresenter::present() const {
    const Inputs inputs = inputs_();
    State state;
    state.line = line(inputs.device);
    state.isRevoking = inputs.isRevoking;
    state.confirmTitle = inputs.isRevoking ? localized("Revoking…") : localized("Revoke");
    if (inputs.failureMessage)
        state.failureMessage = toQString(*inputs.failureMessage);
    return state;
}

// Each action runs from a copy: leaving the screen may destroy the presenter while it runs.

void MacRevokeConfirmationPresenter::cancel() {
    if (const auto onCancel = actions_.onCancel; onCancel && !isRevoking())
        onCancel();
}

void MacRevokeConfirmationPresenter::confirm() {
    if (const auto onConfirm = actions_.onConfirm; onConfirm && !isRevoking())
        onConfirm();
}

} // namespace velmor
