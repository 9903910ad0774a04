#include "VelmorMac/App/Coordinator/MacServiceMonitor.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Mac/Service/MacBundleLocation.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

std::string_view statusName(LoginItemStatus status) {
    switch (status) {
    case LoginItemStatus::notRegistered:
        return "notRegistered";
    case LoginItemStatus::enabled:
        return "enabled";
    case LoginItemStatus::requiresApproval:
        return "requiresApproval";
    case LoginItemStatus::notFound:
        return "notFound";
    }
    return "unknown";
}

std::optional<MacUpdateInputs> inputsFrom(const std::optional<DaemonStatus>& daemon) {
    if (!daemon)
        return std::nullopt;
    return MacUpdateInputs{daemon->daemonVersion, daemon->latestVersion, daemon->updateAvailable};
}

} // namespace

MacServiceMonitor::MacServiceMonitor(Scheduler& scheduler, Dependencies dependencies)
    : app_(std::move(dependencies)), startupBackoff_(scheduler, [this](Completion<bool> done) {
          refreshDaemonState(backoff, [this, done] { done(app_.menu.daemonAnswered()); });
      }) {
    startupBackoff_.onTimedOut = [this] { recomputeSetupScreen(); };
    recomputeSetupScreen();
    app_.navigator.settle(setupScreen(), /*daemonReachable=*/false, launch.routeReason);
}

void MacServiceMonitor::refreshDaemonState(RefreshTrigger trigger, Completion<> done) {
    app_.menu.refresh(trigger.source, lifetime_.guard([this, trigger, done = std::move(done)] {
        statusWasRead(trigger);
        notify(done);
    }));
}

bool MacServiceMonitor::isAwaitingService() const {
    return !app_.menu.daemonAnswered() && !startupBackoff_.isRunning() &&
           app_.appService.daemonServiceStatus() == LoginItemStatus::enabled;
}

void MacServiceMonitor::statusWasRead(RefreshTrigger trigger) {
    const UpdateGroup group;
    recomputeSetupScreen();
    updateInputs_ = inputsFrom(app_.menu.daemon());
    app_.navigator.settle(setupScreen(), app_.menu.daemonReachable(), trigger.routeReason);
    if (isAwaitingService())
        app_.registrations.kick();
}

void MacServiceMonitor::recomputeSetupScreen() {
    const LoginItemStatus status = app_.appService.daemonServiceStatus();
    const MacSetupModel::Inputs inputs{
        .isInApplicationsFolder = MacBundleLocation::isInApplicationsFolder(app_.bundlePath),
        .isTranslocated = MacBundleLocation::isTranslocated(app_.bundlePath),
        .serviceEnabled = status == LoginItemStatus::enabled,
        .serviceRequiresApproval = status == LoginItemStatus::requiresApproval,
        .serviceEverEnabledOnce = app_.appService.daemonServiceEverEnabled(),
        .daemonReachable = app_.menu.daemonReachable(),
        .daemonAnswerProblem = app_.menu.statusProblem(),
        .daemonStartFailureMessage = app_.registrations.failure(),
        .daemonStartTimedOut = startupBackoff_.hasTimedOut(),
        .tamloPresence = tamloPresence(),
        .homebrewPresent = app_.homebrewPresent()};
    setupScreen_ = MacSetupModel::screen(inputs);
    AppLog::app.info("setup_screen value={} daemon_reachable={} service_status={}",
                     setupScreen().name(), inputs.daemonReachable, statusName(status));

    if (inputs.serviceEnabled && inputs.daemonReachable) {
        app_.registrations.clearFailure();
        startupBackoff_.clearTimedOut();
    }
}

MacSetupModel::TamloPresence MacServiceMonitor::tamloPresence() const {
    using enum MacSetupModel::TamloPresence;
    const auto& tamlo = app_.menu.tamlo();
    if (!tamlo || !tamlo->state || holds<TamloStateValue::Unreachable>(*tamlo->state))
        return unknown;
    return holds<TamloStateValue::Missing>(*tamlo->state) ? absent : installed;
}

} // namespace velmor
