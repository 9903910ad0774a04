#include "VelmorMac/App/Coordinator/MacRootCoordinator.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Mac/Service/MacBundleLocation.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

bool offersBrewInstall(const MacSetupModel::Screen& screen) {
    const auto* checklist = std::get_if<MacSetupModel::Screen::Setup>(&screen);
    return checklist && checklist->tamloGuidance &&
           holds<MacSetupModel::TamloGuidance::JournaledBrewInstall>(*checklist->tamloGuidance);
}

} // namespace

MacRootCoordinator::MacRootCoordinator(Scheduler& scheduler, Dependencies dependencies)
    : scheduler_(scheduler), system_(std::move(dependencies)),
      menu_(scheduler, system_.client, system_.defaults),
      pair_(scheduler, system_.client, system_.pairPollInterval),
      registrations_(scheduler, system_.appService),
      monitor_(scheduler, {menu_, system_.appService, navigator_, registrations_,
                           system_.bundlePath, system_.homebrewPresent}),
      pairingPoll_(scheduler, pair_, system_.pairPollInterval), revoke_(navigator_, menu_),
      now_(scheduler.wallClock()) {
    registrations_.onKicked = [this] { monitor_.scheduleStartupBackoffRefresh(); };
    registrations_.onRegistered = [this](Completion<> done) {
        registrationSucceeded(std::move(done));
    };
    pairingPoll_.onTick = [this](Date now) { now_ = now; };
    // The pairing screen stays. Its reads have gone unanswered for a while, so the service is
    // started again at once rather than after one more read's time-out. A back-off still waiting
    // for an earlier start would keep the read from kicking it, so it ends, as an opening ends it.
    pair_.onServiceLost = [this] {
        monitor_.cancelStartupBackoff();
        registrations_.kick();
        monitor_.refreshDaemonState(MacServiceMonitor::pairingLost);
    };
}

bool MacRootCoordinator::isInSupportedLocation() const {
    return MacBundleLocation::isSupported(system_.bundlePath);
}

void MacRootCoordinator::runFirstLaunchSideEffectsIfSupportedLocation() {
    if (!isInSupportedLocation())
        return;
    notify(system_.startAppUpdater);
    registrations_.replaceService(system_.updateModel, [this] { finishLaunch(); });
}

void MacRootCoordinator::finishLaunch() {
    registrations_.kick();
    system_.appService.repairCLILink();
    if (const auto registered = system_.appService.registerMainAppOnFirstRunOnly(); !registered) {
        AppLog::app.error("main_app_registration_failed error_domain={} error_code={}",
                          registered.error().domain, registered.error().code);
    }
    launchRefresh_ = scheduler_.post([this] {
        AppLog::app.info("launch_refresh_started");
        monitor_.refreshDaemonState(MacServiceMonitor::launch);
    });
}

void MacRootCoordinator::onMenuOpened(Completion<> done) {
    menuOpenWaiters_.push_back(std::move(done));
    if (menuOpenWaiters_.size() > 1)
        return;
    now_ = scheduler_.wallClock();
    AppLog::app.info("menu_opened");
    monitor_.cancelStartupBackoff();
    monitor_.refreshDaemonState(MacServiceMonitor::menuOpen, [this] {
        for (Completion<>& waiter : std::exchange(menuOpenWaiters_, {}))
            notify(std::move(waiter));
    });
}

void MacRootCoordinator::approveLoginItemsAndRegister() {
    if (isInSupportedLocation())
        registrations_.registerForUser();
}

void MacRootCoordinator::registrationSucceeded(Completion<> done) {
    if (system_.appService.daemonServiceStatus() == LoginItemStatus::requiresApproval) {
        openSystemLoginItemsSettings();
        return done();
    }
    monitor_.refreshDaemonState(MacServiceMonitor::registration, [this, done] {
        // A service that was only just started is rarely up for this first read. Without the
        // back-off the checklist would say "starting" until the popover is next opened.
        if (monitor_.isAwaitingService())
            monitor_.scheduleStartupBackoffRefresh();
        done();
    });
}

void MacRootCoordinator::installTamlo() {
    if (!offersBrewInstall(setupScreen()))
        return;
    system_.client.send(LocalRequestBody::TamloUpdate{},
                        lifetime_.guard([this](const LocalControlResult& reply) {
                            const MacMutationResult result = reply.asMutationResult();
                            tamloActionMessage_ = result ? result->text : result.error();
                        }));
}

void MacRootCoordinator::startPairing() {
    // Together, so that the screen never opens on the end of an earlier pairing.
    const UpdateGroup group;
    navigator_.setRoute(MacRoute::Pair{}, "pairing");
    pairingPoll_.start();
}

void MacRootCoordinator::openRemove() {
    const UpdateGroup group;
    removalFailure_ = std::nullopt;
    navigator_.setRoute(MacRoute::Remove{}, "remove");
}

void MacRootCoordinator::removeVelmor() {
    runRemoval(&MacAppService::remove);
}

void MacRootCoordinator::removeVelmorLeavingHooks() {
    runRemoval(&MacAppService::removeLeavingHooks);
}

void MacRootCoordinator::runRemoval(void (MacAppService::*removal)(Completion<MacRemovalOutcome>)) {
    if (isRemoving() || hookInstall_.hasActivity() || removedLeavingHooks())
        return;
    isRemoving_ = true;
    (system_.appService.*removal)(lifetime_.guard([this](const MacRemovalOutcome& outcome) {
        const UpdateGroup group;
        isRemoving_ = false;
        if (outcome.failure) {
            removalFailure_ = outcome;
        } else if (outcome.leftNoFootprint()) {
            terminate();
        } else {
            removalFailure_ = std::nullopt;
            removedLeavingHooks_ = true;
        }
    }));
}

} // namespace velmor
