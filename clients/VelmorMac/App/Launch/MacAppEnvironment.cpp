#include "VelmorMac/App/Launch/MacAppEnvironment.h"

#include "VelmorMac/App/Launch/MacAppIdentity.h"
#include "VelmorMac/App/Service/MacDaemonSubprocess.h"
#include "VelmorPlatform/LaunchAgentTool.h"
#include "VelmorPlatform/Linux/PosixUnixSocket.h"

namespace velmor {
namespace {

constexpr std::string_view applicationName = "Velmor";

} // namespace

// The members are built in the order of their declaration, which is the order that matters here:
// each part finds those it uses already built.
MacAppEnvironment::MacAppEnvironment(Scheduler& scheduler, const Bundle& bundle, std::string home,
                                     Desktop desktop)
    : bundle_(bundle), home_(std::move(home)),
      daemonExecutable_(Files::join(bundle.path(), serviceInBundle)),
      defaultsDomain_(bundle.identifier().value_or(std::string(fallbackDefaultsDomain))),
      defaults_(defaultsDomain_), client_(scheduler, PosixUnixSocket::factory(scheduler),
                                          LocalSocketControlClient::defaultSocketPath(home_),
                                          LocalSocketControlClient::defaultTimeout),
      launchctl_(MacBundledDaemonLoginService::realLaunchctl(
          Files::join(bundle.path(), LaunchAgentTool::pathInBundle))),
      systemAgent_(bundle, MacBundledDaemonLoginService::defaultPlistName()),
      daemonService_(systemAgent_, MacBundledDaemonLoginService::defaultPlistName(), launchctl_),
      systemLoginItem_(defaultsDomain_, std::string(applicationName),
                       bundle.executablePath().value_or("")),
      mainAppService_(systemLoginItem_), hooksRemover_(client_),
      appService_(scheduler,
                  {.daemonService = daemonService_,
                   .mainAppService = mainAppService_,
                   .defaults = defaults_,
                   .home = home_,
                   .bundledDaemonExecutable = daemonExecutable_,
                   .otherServiceDetector =
                       [this] { return MacOtherDuvidudServiceDetector::detect(home_, launchctl_); },
                   .hooksRemover = hooksRemover_,
                   .runBundledDaemonUninstall =
                       [this](Completion<MacCommandResult> done) {
                           MacDaemonSubprocess::run(daemonExecutable_, {"uninstall", "--purge"},
                                                    std::move(done));
                       }}),
      updateDriver_(MacUpdateDriver::live(scheduler, bundle, std::move(desktop.showUpdateNotice))),
      updateModelDaemonService_(systemAgent_, MacBundledDaemonLoginService::defaultPlistName(),
                                launchctl_),
      updateModel_(
          scheduler,
          {.daemonService = updateModelDaemonService_,
           .runBundledDaemonRecover =
               [this, &scheduler](Completion<MacCommandResult> done) {
                   MacDaemonSubprocess::run(daemonExecutable_, {"recover"}, std::move(done),
                                            ChildProcess::TimeLimit{scheduler, recoverTimeLimit});
               },
           .updater = updateDriver_,
           // Read afresh each time: the application may have been replaced on disk meanwhile.
           .currentAppIdentity =
               [this] {
                   const Bundle installed(bundle_.path());
                   return MacAppIdentity::identity(
                       installed.infoString("CFBundleShortVersionString").value_or(""),
                       installed.executablePath(), daemonExecutable_);
               },
           .defaults = defaults_}),
      coordinator_(scheduler,
                   {.client = client_,
                    .appService = appService_,
                    .updateModel = updateModel_,
                    .defaults = defaults_,
                    .bundlePath = bundle.location(),
                    .pairPollInterval = MacPairModel::defaultPollInterval,
                    .openSystemLoginItemsSettings = std::move(desktop.openSystemLoginItemsSettings),
                    .terminate = std::move(desktop.terminate),
                    .startAppUpdater = [this] { updateDriver_.start(); }}) {}

} // namespace velmor
