#pragma once

#include "VelmorKit/Mac/Local/MacHookInstallController.h"
#include "VelmorMac/App/Coordinator/MacMachine.h"
#include "VelmorMac/App/Coordinator/MacPairingPoll.h"
#include "VelmorMac/App/Coordinator/MacRevokeFlow.h"
#include "VelmorMac/App/Coordinator/MacServiceMonitor.h"

namespace velmor {

/// The application's state above the models, and everything that the screens can ask for. An action
/// returns at once; its outcome shows in the observable state.
class MacRootCoordinator {
public:
    struct Dependencies {
        LocalControlClient& client;
        MacAppService& appService;
        MacUpdateModel& updateModel;
        UserDefaults& defaults;
        /// Where the application lies, as `Bundle::location()` gives it.
        std::string bundlePath;
        std::function<bool()> homebrewPresent = MacMachine::homebrewPresent;
        Duration pairPollInterval = MacPairModel::defaultPollInterval;
        std::function<void()> openSystemLoginItemsSettings;
        /// Takes the quit path.
        std::function<void()> terminate;
        std::function<void()> startAppUpdater;
    };

    MacRootCoordinator(Scheduler& scheduler, Dependencies dependencies);

    MacMenuModel& menu() { return menu_; }
    MacPairModel& pair() { return pair_; }
    MacHookInstallController& hookInstall() { return hookInstall_; }
    MacAppService& appService() { return system_.appService; }
    MacUpdateModel& updateModel() { return system_.updateModel; }

    const std::string& hostName() const { return hostName_; }
    bool isInSupportedLocation() const;

    const MacRoute& route() const { return navigator_.route(); }

    /// The time that the screens go by. It moves at each opening, and during a pairing.
    const Date& now() const { return now_.value(); }

    const MacSetupModel::Screen& setupScreen() const { return monitor_.setupScreen(); }
    const std::optional<MacUpdateInputs>& updateInputs() const { return monitor_.updateInputs(); }

    /// Starts the updater, replaces and kicks the service, repairs the link, registers the login
    /// item and reads the state. Call it once, from the event loop.
    void runFirstLaunchSideEffectsIfSupportedLocation();

    /// Refreshes the state. An opening during that refresh joins it.
    void onMenuOpened(Completion<> done = {});
    void onMenuClosed() { navigator_.onMenuClosed(revokingDeviceId()); }

    /// Plain navigation, which isn't logged.
    void setRoute(MacRoute route) { navigator_.setRoute(std::move(route)); }

    void openSystemLoginItemsSettings() { notify(system_.openSystemLoginItemsSettings); }
    void terminate() { notify(system_.terminate); }

    // Setup

    void approveLoginItemsAndRegister();
    bool isRegistering() const { return registrations_.isRegistering(); }
    const std::optional<std::string>& serviceRegistrationFailure() const {
        return registrations_.failure();
    }

    /// Asks the service to install the multiplexer, if the setup screen offers that.
    void installTamlo();
    const std::optional<std::string>& tamloActionMessage() const {
        return tamloActionMessage_.value();
    }

    bool replacementFailureDismissed() const { return replacementFailureDismissed_.value(); }
    void dismissReplacementFailure() { replacementFailureDismissed_ = true; }

    // Pairing

    /// Shows the pairing screen with a new offer.
    void startPairing();
    void stopPairingPoll() { pairingPoll_.stop(); }

    // Revoking

    void openRevoke(const MacPairedDevice& device) { revoke_.open(device); }
    void cancelRevoke() { revoke_.close(); }
    void confirmRevoke() { revoke_.confirm(); }
    const std::optional<std::string>& revokingDeviceId() const {
        return revoke_.revokingDeviceId();
    }
    std::optional<std::string> revokeFailureMessage(const MacPairedDevice& device) const {
        return revoke_.failureMessage(device);
    }

    // Removal

    /// Shows the removal screen, without the failure of an earlier attempt.
    void openRemove();

    /// Removes everything and quits. Ignored during a removal or a hook installation.
    void removeVelmor();
    /// Removes everything but the hooks, which only the service can take out. It doesn't quit, so
    /// that the remove screen can say what stays behind.
    void removeVelmorLeavingHooks();
    bool isRemoving() const { return isRemoving_.value(); }
    const std::optional<MacRemovalOutcome>& removalFailure() const {
        return removalFailure_.value();
    }
    /// A removal without the hooks has run to its end.
    bool removedLeavingHooks() const { return removedLeavingHooks_.value(); }

private:
    void finishLaunch();
    void runRemoval(void (MacAppService::*removal)(Completion<MacRemovalOutcome>));
    void registrationSucceeded(Completion<> done);

    Scheduler& scheduler_;
    Dependencies system_;
    std::string hostName_ = MacMachine::localHostName();

    MacMenuModel menu_;
    MacPairModel pair_;
    MacHookInstallController hookInstall_;

    MacNavigator navigator_;
    MacRegistrationRunner registrations_;
    MacServiceMonitor monitor_;
    MacPairingPoll pairingPoll_;
    MacRevokeFlow revoke_;

    QProperty<Date> now_;
    QProperty<std::optional<std::string>> tamloActionMessage_;
    QProperty<bool> replacementFailureDismissed_{false};
    QProperty<bool> isRemoving_{false};
    QProperty<std::optional<MacRemovalOutcome>> removalFailure_;
    QProperty<bool> removedLeavingHooks_{false};

    /// The openings that wait for the refresh in flight; empty when there is none.
    std::vector<Completion<>> menuOpenWaiters_;
    Task launchRefresh_;
    Lifetime lifetime_;
};

} // namespace velmor
