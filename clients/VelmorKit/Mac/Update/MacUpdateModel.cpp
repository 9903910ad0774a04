#include "VelmorKit/Mac/Update/MacUpdateModel.h"

#include "VelmorPlatform/CompleteLater.h"

#include <array>

namespace velmor {
namespace {

constexpr std::string_view recordedIdentityKey = "mac.update.recordedLaunchedVersion";
/// Set while a replacement has taken an enabled service down and not yet brought it up again, so
/// that a launch after a failed one still restarts it.
constexpr std::string_view takenDownKey = "mac.update.serviceTakenDown";

MacServeState failed(MacReplacementStep step, std::string message) {
    return MacServeState::ReplacementFailed{{step, std::move(message)}};
}

} // namespace

std::string_view rawValue(MacReplacementStep step) {
    constexpr std::array names{"quiesce", "recover", "restart"};
    return names[std::to_underlying(step)];
}

MacUpdateModel::MacUpdateModel(Scheduler& scheduler, Dependencies dependencies)
    : scheduler_(scheduler), system_(std::move(dependencies)) {}

std::optional<std::string> MacUpdateModel::recordedAppIdentity() const {
    return system_.defaults.string(recordedIdentityKey);
}

void MacUpdateModel::serveMenuOnLaunch(Completion<ServeState> done) {
    if (std::exchange(hasCheckedLaunch_, true))
        return finish(serveState(), std::move(done));

    const std::string identity = system_.currentAppIdentity();
    if (!recordedAppIdentity())
        system_.defaults.set(recordedIdentityKey, identity);
    if (recordedAppIdentity() == identity)
        return finish(ServeState::Serving{}, std::move(done));

    MacLoginService& agent = system_.daemonService;
    if (agent.status() != LoginItemStatus::enabled) {
        const bool wasTakenDown = system_.defaults.boolean(takenDownKey).value_or(false);
        return recoverAndRestart(identity, wasTakenDown, std::move(done));
    }
    system_.defaults.set(takenDownKey, true);
    if (const auto down = agent.unregister(); !down)
        return finish(failed(ReplacementStep::quiesce, down.error().description), std::move(done));
    agent.waitUntilUnregistered(scheduler_, quiesceWait_, MacLoginService::unregisterAttempts,
                                MacLoginService::unregisterPollInterval,
                                [this, identity, done = std::move(done)] {
                                    recoverAndRestart(identity, /*wasEnabled=*/true, done);
                                });
}

std::optional<std::string> MacUpdateModel::bannerMessage(const Inputs& inputs) const {
    if (!inputs.updateAvailable || !system_.updater.hasStarted())
        return std::nullopt;
    return "Velmor " + inputs.latestVersion + " is available";
}

void MacUpdateModel::recoverAndRestart(const std::string& identity, bool wasEnabled,
                                       Completion<ServeState> done) {
    system_.runBundledDaemonRecover(lifetime_.guard([=, this](const MacCommandResult& recovered) {
        if (!recovered)
            return finish(failed(ReplacementStep::recover, recovered.error().message), done);
        if (wasEnabled) {
            if (const auto restarted = system_.daemonService.register_(); !restarted)
                return finish(failed(ReplacementStep::restart, restarted.error().description),
                              done);
        }
        system_.defaults.remove(takenDownKey);
        system_.defaults.set(recordedIdentityKey, identity);
        finish(ServeState::Serving{}, done);
    }));
}

void MacUpdateModel::finish(ServeState state, Completion<ServeState> done) {
    completeLater(scheduler_, std::move(done), state);
    serveState_ = std::move(state);
}

} // namespace velmor
