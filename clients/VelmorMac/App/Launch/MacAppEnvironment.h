#pragma once

#include "VelmorKit/Mac/Local/LocalSocketControlClient.h"
#include "VelmorKit/Mac/Service/MacBundledDaemonLoginService.h"
#include "VelmorMac/App/Coordinator/MacRootCoordinator.h"
#include "VelmorMac/App/Service/MacHooksRemoverLive.h"
#include "VelmorMac/App/Update/MacUpdateDriver.h"
#include "VelmorPlatform/Linux/AutostartLoginItem.h"
#include "VelmorPlatform/Linux/FileUserDefaults.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"

namespace velmor {

/// The application's whole object graph, built once at launch and kept until it quits. It wires
/// the parts together and decides nothing of its own.
class MacAppEnvironment {
public:
    /// What the application does on the desktop, on the coordinator's behalf.
    struct Desktop {
        std::function<void()> openSystemLoginItemsSettings;
        /// Takes the quit path.
        std::function<void()> terminate;
        /// Tells the user how an update check ended.
        UpdateUserDriver showUpdateNotice;
    };

    /// The domain of the application's settings when the bundle doesn't name itself.
    static constexpr std::string_view fallbackDefaultsDomain = VELMOR_REVERSE_DNS ".mac";
    static constexpr std::string_view serviceInBundle = "Contents/MacOS/duvidud";
    /// How long the service's "recover" may take after an update. One that hangs would keep the
    /// service down, and the user waiting, for as long as it does.
    static constexpr Duration recoverTimeLimit = 2min;

    /// `home` is the user's home folder.
    MacAppEnvironment(Scheduler& scheduler, const Bundle& bundle, std::string home,
                      Desktop desktop);

    MacRootCoordinator& coordinator() { return coordinator_; }
    MacUpdateModel& updateModel() { return updateModel_; }
    MacAppService& appService() { return appService_; }

    const std::string& bundledDaemonExecutable() const { return daemonExecutable_; }
    const std::string& defaultsDomain() const { return defaultsDomain_; }

private:
    const Bundle& bundle_;
    std::string home_;
    std::string daemonExecutable_;
    std::string defaultsDomain_;
    FileUserDefaults defaults_;
    LocalSocketControlClient client_;
    LaunchctlRunner launchctl_;
    LaunchAgent systemAgent_;
    MacBundledDaemonLoginService daemonService_;
    AutostartLoginItem systemLoginItem_;
    MacSystemLoginService mainAppService_;
    MacHooksRemoverLive hooksRemover_;
    MacAppService appService_;
    MacUpdateDriver updateDriver_;
    MacBundledDaemonLoginService updateModelDaemonService_;
    MacUpdateModel updateModel_;
    MacRootCoordinator coordinator_;
};

} // namespace velmor
