#include "VelmorMac/App/Root/MacRootView.h"

#include "VelmorKit/Common/AppLog.h"

namespace velmor {
namespace {

constexpr double containerRadiusWhilePairing = 18;
constexpr double defaultContainerRadius = 16;

} // namespace

double MacRootView::containerRadius() const {
    const bool isPairing =
        holds<MacRoute::Pair>(app_.route()) && holds<MacPairPhase::Waiting>(app_.pair().phase());
    return isPairing ? containerRadiusWhilePairing : defaultContainerRadius;
}

void MacRootView::openSignal(std::string_view source) {
    AppLog::app.info("menu_open_signal source={}", source);
    // Two signals of one opening both ask; the coordinator lets the second join the first.
    std::erase_if(openings_, [](const Task& task) { return !task.isPending(); });
    openings_.push_back(scheduler_.post([this] { app_.onMenuOpened(); }));
}

bool MacRootView::escape() {
    return match(
        app_.route(), [](const MacRoute::Menu&) { return false; },
        [](const MacRoute::Setup&) { return false; },
        [this](const MacRoute::Account& account) {
            notify(accountActions(account.login).onBack);
            return true;
        },
        [this](const MacRoute::Settings&) {
            notify(settingsActions().onBack);
            return true;
        },
        // Back, not Cancel: the offer stays, so a phone that is scanning it isn't cut off.
        [this](const MacRoute::Pair&) {
            notify(pairActions().onBack);
            return true;
        },
        // A removal that runs can't be called back, and only this screen tells how it ends. After
        // one that left the hooks, quitting is all that is left.
        [this](const MacRoute::Remove&) {
            if (app_.removedLeavingHooks())
                return false;
            if (!app_.isRemoving())
                notify(removeActions().onCancel);
            return true;
        },
        [this](const MacRoute::Revoke& revoke) {
            if (!isRevoking(revoke.device))
                notify(revokeActions().onCancel);
            return true;
        });
}

std::optional<std::string> MacRootView::updateBanner() const {
    const auto& inputs = app_.updateInputs();
    return inputs ? app_.updateModel().bannerMessage(*inputs) : std::nullopt;
}

std::optional<MacReplacementFailure> MacRootView::replacementFailure() const {
    if (app_.replacementFailureDismissed())
        return std::nullopt;
    const auto* failed =
        std::get_if<MacServeState::ReplacementFailed>(&app_.updateModel().serveState());
    return failed ? std::optional(failed->failure) : std::nullopt;
}

bool MacRootView::loginItemsEnabled() const {
    return app_.appService().mainAppServiceStatus() == LoginItemStatus::enabled;
}

bool MacRootView::loginItemsRequiresApproval() const {
    return app_.appService().mainAppServiceStatus() == LoginItemStatus::requiresApproval;
}

bool MacRootView::isRevoking(const MacPairedDevice& device) const {
    return app_.revokingDeviceId() == device.deviceId;
}

MacMenuActions MacRootView::menuActions() {
    return {
        .onOpenAccount = [this](const MacLogin& login) { app_.setRoute(MacRoute::Account{login}); },
        .onPair = [this] { app_.startPairing(); },
        .onRevoke = [this](const MacPairedDevice& device) { app_.openRevoke(device); },
        .onTurnBackOn = [this] { app_.openSystemLoginItemsSettings(); },
        .onApproveLoginItems = [this] { app_.approveLoginItemsAndRegister(); },
        .onGet = [this] { app_.updateModel().get(); },
        .onQuit = [this] { app_.terminate(); },
        .onOpenRemove = [this] { app_.openRemove(); },
        .onDismissReplacementFailure = [this] { app_.dismissReplacementFailure(); },
        .onOpenSettings = [this] { app_.setRoute(MacRoute::Settings{}); },
    };
}

MacSettingsPresenter::Actions MacRootView::settingsActions() {
    return {
        .onBack = [this] { app_.setRoute(MacRoute::Menu{}); },
        .onOpenAccount = [this](const MacLogin& login) { app_.setRoute(MacRoute::Account{login}); },
        .onToggleHarness = [this](const MacLogin& login,
                                  bool shown) { app_.menu().setShownInMenuBar(shown, login); },
    };
}

MacAccountActions MacRootView::accountActions(const MacLogin& login) {
    return {
        .onBack = [this] { app_.setRoute(MacRoute::Menu{}); },
        .onToggleMenuBar = [this,
                            login](bool shown) { app_.menu().setShownInMenuBar(shown, login); },
    };
}

MacPairPresenter::Actions MacRootView::pairActions() {
    return {
        .onBack =
            [this] {
                // Only the service's word that the phone is paired makes it new.
                MacPairModel& pair = app_.pair();
                newPhone_ = holds<MacPairPhase::Paired>(pair.phase())
                                ? std::optional(
                                      MacNewPhone{pair.pairedDeviceId(), pair.deviceDisplayName()})
                                : std::nullopt;
                app_.stopPairingPoll();
                app_.setRoute(MacRoute::Menu{});
            },
        .onCancel =
            [this] {
                app_.stopPairingPoll();
                app_.pair().cancel();
                app_.setRoute(MacRoute::Menu{});
            },
        .onConfirm = [this] { app_.pair().confirm(); },
    };
}

MacSetupPresenter::Actions MacRootView::setupActions() {
    return {
        .onOpenLoginItemsSettings = [this] { app_.approveLoginItemsAndRegister(); },
        .onShowInFinder = [this] { reveal_(bundle_); },
        .onInstallTamlo = [this] { app_.installTamlo(); },
        .onPair = [this] { app_.startPairing(); },
        .onGet = [this] { app_.updateModel().get(); },
    };
}

MacRemoveConfirmationPresenter::Actions MacRootView::removeActions() {
    return {
        .onCancel = [this] { app_.setRoute(MacRoute::Menu{}); },
        .onConfirm = [this] { app_.removeVelmor(); },
        .onConfirmLeavingHooks = [this] { app_.removeVelmorLeavingHooks(); },
        .onQuit = [this] { app_.terminate(); },
    };
}

MacRevokeConfirmationPresenter::Actions MacRootView::revokeActions() {
    return {
        .onCancel = [this] { app_.cancelRevoke(); },
        .onConfirm = [this] { app_.confirmRevoke(); },
    };
}

std::vector<std::string> MacRootView::installedHooks() const {
    std::vector<HookRow> installed = app_.menu().hooks();
    std::erase_if(installed, [](const HookRow& row) {
        return row.profile.state != HookInstallState::installed &&
               row.profile.state != HookInstallState::outdated;
    });
    std::vector<std::string> labels;
    for (const MacHookStatusRow& row : MacMenuModel::hookStatusRows(installed))
        labels.push_back(row.label);
    return labels;
}

} // namespace velmor
