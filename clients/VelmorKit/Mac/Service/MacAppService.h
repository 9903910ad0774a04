#pragma once

#include "VelmorKit/Mac/Service/MacCLILink.h"
#include "VelmorKit/Mac/Service/MacCommandResult.h"
#include "VelmorKit/Mac/Service/MacHooksRemover.h"
#include "VelmorKit/Mac/Service/MacOtherDuvidudServiceDetector.h"
#include "VelmorKit/Mac/Service/MacRemoval.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/UserDefaults.h"

namespace velmor {

/// Owns the application's footprint on the machine: the service's launch agent, the login item,
/// the command-line link and the saved settings. Run one registration and one removal at a time.
/// Main thread only.
class MacAppService {
public:
    using OtherServiceConflict = MacOtherServiceConflict;
    using CLILinkOutcome = MacCLILinkOutcome;
    using RemovalStep = MacRemovalStep;
    using RemovalFailure = MacRemovalFailure;
    using RemovalOutcome = MacRemovalOutcome;

    /// The failures of a registration that aren't the system's own.
    struct RegistrationError {
        static SystemError otherServiceInstalled(const OtherServiceConflict& conflict);
        static SystemError recoveryUnregisterFailed(const SystemError& originalError,
                                                    const SystemError& unregisterError);
        static SystemError recoveryLeftUnregistered(const SystemError& originalError,
                                                    const SystemError& retryError);
    };

    struct Dependencies {
        MacLoginService& daemonService;
        MacLoginService& mainAppService;
        /// The application's own domain, which removal erases.
        UserDefaults& defaults;
        std::string home;
        std::string bundledDaemonExecutable;
        std::function<std::optional<OtherServiceConflict>()> otherServiceDetector;
        MacHooksRemover& hooksRemover;
        std::function<void(Completion<MacCommandResult>)> runBundledDaemonUninstall;
    };

    MacAppService(Scheduler& scheduler, Dependencies dependencies);

    LoginItemStatus daemonServiceStatus() const { return system_.daemonService.status(); }
    LoginItemStatus mainAppServiceStatus() const { return system_.mainAppService.status(); }

    /// Tells a service that the user turned off from one that was never approved.
    bool daemonServiceEverEnabled() const;
    bool mainAppEverRegistered() const;

    const std::string& cliLinkPath() const { return cliLink_.path(); }
    bool cliLinkTargetsThisBundle() const { return cliLink_.targetsExecutable(); }

    /// Registers the launch agent. One that reads enabled but refuses is stuck: it is unregistered
    /// and registered once more.
    void registerBundledDaemonAsLoginService(Completion<SystemResult<>> done);

    /// The same without the recovery.
    SystemResult<> registerOnly();

    /// Starts an enabled agent, and registers it again if its job isn't loaded.
    SystemResult<> ensureDaemonServiceRunningIfRegistered();

    SystemResult<> stopDaemonService() { return system_.daemonService.stopRunning(); }

    /// Registers the login item unless that ever succeeded, so the user's later choice stands.
    SystemResult<> registerMainAppOnFirstRunOnly();

    void refreshDaemonServiceEverEnabledMarker();

    CLILinkOutcome repairCLILink() { return cliLink_.repair(); }

    /// Runs the removal steps in order, up to the first failure.
    void remove(Completion<RemovalOutcome> done);

    /// The same without the hooks step, for when the service can't take the hooks out: they stay
    /// in the agents' settings, and the outcome counts the step as skipped.
    void removeLeavingHooks(Completion<RemovalOutcome> done);

private:
    using StepResult = std::expected<void, std::string>;

    SystemResult<> checkForOtherService() const;
    SystemResult<> registerDaemonService();
    void continueRemoval(RemovalOutcome outcome, Completion<RemovalOutcome> done);
    void runRemovalStep(RemovalStep step, Completion<StepResult> done);

    Scheduler& scheduler_;
    Dependencies system_;
    MacCLILink cliLink_;
    Task recoveryWait_;
    Lifetime lifetime_;
};

} // namespace velmor
