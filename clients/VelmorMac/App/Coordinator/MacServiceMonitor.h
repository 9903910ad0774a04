#pragma once

#include "VelmorKit/Mac/Local/MacMenuModel.h"
#include "VelmorMac/App/Coordinator/MacNavigator.h"
#include "VelmorMac/App/Coordinator/MacRegistrationRunner.h"
#include "VelmorMac/App/Coordinator/MacStartupBackoff.h"

namespace velmor {

/// Reads the service's state when something happens, never on a timer, and draws the conclusions:
/// the setup screen, the update inputs, the route, and a kick for a service that should be running.
class MacServiceMonitor {
public:
    /// Why a refresh runs, as the status read and a route change each log it.
    struct RefreshTrigger {
        std::string_view source;
        std::string_view routeReason;
    };
    static constexpr RefreshTrigger launch{"launch", "launch"};
    static constexpr RefreshTrigger menuOpen{"menu_open", "menu_open"};
    static constexpr RefreshTrigger backoff{"backoff", "backoff"};
    static constexpr RefreshTrigger registration{"ensure_running", "registration"};
    static constexpr RefreshTrigger pairingLost{"pairing_lost", "pairing_lost"};

    struct Dependencies {
        MacMenuModel& menu;
        MacAppService& appService;
        MacNavigator& navigator;
        MacRegistrationRunner& registrations;
        std::string bundlePath;
        std::function<bool()> homebrewPresent;
    };

    /// Computes the first setup screen and route, before any answer from the service.
    MacServiceMonitor(Scheduler& scheduler, Dependencies dependencies);

    const MacSetupModel::Screen& setupScreen() const { return setupScreen_.value(); }
    const std::optional<MacUpdateInputs>& updateInputs() const { return updateInputs_.value(); }

    void refreshDaemonState(RefreshTrigger trigger, Completion<> done = {});

    /// Whether the service is enabled but nothing answered, with no back-off waiting for it. A
    /// service that refuses, or whose reply fails the checks, runs.
    bool isAwaitingService() const;

    void scheduleStartupBackoffRefresh() { startupBackoff_.start(); }
    void cancelStartupBackoff() { startupBackoff_.cancel(); }

private:
    void statusWasRead(RefreshTrigger trigger);
    void recomputeSetupScreen();
    MacSetupModel::TamloPresence tamloPresence() const;

    Dependencies app_;
    MacStartupBackoff startupBackoff_;
    QProperty<MacSetupModel::Screen> setupScreen_;
    QProperty<std::optional<MacUpdateInputs>> updateInputs_;
    Lifetime lifetime_;
};

} // namespace velmor
