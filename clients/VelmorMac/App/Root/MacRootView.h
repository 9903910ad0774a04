#pragma once

#include "VelmorMac/App/Coordinator/MacRootCoordinator.h"
#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRemoveConfirmationPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRevokeConfirmationPresenter.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacPairView/MacPairPresenter.h"
#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"
#include "VelmorMac/Views/MacSetupView/MacSetupPresenter.h"

namespace velmor {

/// Decides what the popover shows: which screen, with which inputs, and where its buttons lead. It
/// also turns the popover's openings and closings into the coordinator's refreshes. Every input is
/// read from observable state, so a binding over one follows it.
class MacRootView {
public:
    /// Shows a file in the file manager.
    using Reveal = std::function<void(const std::string& path)>;

    /// `bundle` is where the application lies, for the setup screen's "Show in Finder".
    MacRootView(Scheduler& scheduler, MacRootCoordinator& coordinator, std::string bundle,
                Reveal reveal)
        : scheduler_(scheduler), app_(coordinator), bundle_(std::move(bundle)),
          reveal_(std::move(reveal)) {}

    MacRootCoordinator& coordinator() { return app_; }
    Scheduler& scheduler() { return scheduler_; }

    /// The screen of the current route, by the route's name.
    std::string_view screen() const { return app_.route().name(); }

    /// The route itself tells one screen from another, also the screens of two logins that share
    /// an id.
    const MacRoute& route() const { return app_.route(); }

    /// Wider while the pairing screen shows its code.
    double containerRadius() const;

    /// Where an opening was seen: "onAppear" or "occlusionVisible". Each one refreshes, unless a
    /// refresh is under way, which it then joins.
    void openSignal(std::string_view source);
    void closed() { app_.onMenuClosed(); }

    /// Escape on the shown screen: what its Back or Cancel does, never a step that can't be taken
    /// back, and nothing while that button waits (a revoke or a removal under way). Returns false
    /// on a screen with neither, the menu and the setup checklist, which the popover closes over.
    bool escape();

    /// The usable height of the screen that the popover shows on, which the shell keeps as the
    /// popover moves and the screen changes; nothing until the shell has told it.
    const std::optional<double>& screenVisibleHeight() const {
        return screenVisibleHeight_.value();
    }
    void setScreenVisibleHeight(std::optional<double> height) { screenVisibleHeight_ = height; }

    /// The phone that the pairing screen's last return to the menu came from pairing, once: the
    /// menu that follows tells of it, and a later one has nothing to tell.
    std::optional<MacNewPhone> takeNewPhone() { return std::exchange(newPhone_, std::nullopt); }

    // The inputs that the screens don't read from the models themselves.

    std::optional<std::string> updateBanner() const;
    std::optional<MacReplacementFailure> replacementFailure() const;
    bool loginItemsEnabled() const;
    bool loginItemsRequiresApproval() const;
    bool cliLinked() const { return app_.appService().cliLinkTargetsThisBundle(); }

    bool isRevoking(const MacPairedDevice& device) const;
    std::size_t pairedDeviceCount() const { return app_.menu().pairedDevices().size(); }
    bool isRemovalBlockedByHookInstall() const { return app_.hookInstall().hasActivity(); }
    /// The labels of the hook profiles that the service last reported as installed, which a
    /// removal without its hooks step leaves.
    std::vector<std::string> installedHooks() const;

    // Where each screen's buttons lead.

    MacMenuActions menuActions();
    MacSettingsPresenter::Actions settingsActions();
    MacAccountActions accountActions(const MacLogin& login);
    MacPairPresenter::Actions pairActions();
    MacSetupPresenter::Actions setupActions();
    MacRemoveConfirmationPresenter::Actions removeActions();
    MacRevokeConfirmationPresenter::Actions revokeActions();

private:
    Scheduler& scheduler_;
    MacRootCoordinator& app_;
    std::string bundle_;
    Reveal reveal_;
    std::vector<Task> openings_;
    QProperty<std::optional<double>> screenVisibleHeight_;
    std::optional<MacNewPhone> newPhone_;
};

} // namespace velmor
