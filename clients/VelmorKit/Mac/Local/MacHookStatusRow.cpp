#include "VelmorKit/Mac/Local/MacHookStatusRow.h"

namespace velmor {
namespace {

std::string_view awaitingTrustText(HookEngine engine) {
    switch (engine) {
    case HookEngine::claude:
        return "waiting for Claude to trust the hooks";
    case HookEngine::codex:
        return "waiting for Codex to trust the hooks";
    case HookEngine::unspecified:
        break;
    }
    return "waiting for the hooks to be trusted";
}

} // namespace

MacHookStatusRow::MacHookStatusRow(std::string label, const HookRow& row)
    : engine(row.profile.engine), profilePath(row.profile.profilePath), label(std::move(label)) {
    switch (row.profile.state) {
    case HookInstallState::unspecified:
        sub = "unknown";
        break;
    case HookInstallState::none:
        sub = "not installed";
        action = HookAction::install;
        break;
    case HookInstallState::launchOnly:
        sub = "only Velmor panes report";
        action = HookAction::install;
        break;
    case HookInstallState::installed:
        isHealthy = !row.profile.awaitingTrust;
        sub = isHealthy ? "installed v" + std::to_string(row.profile.hookSetVersion)
                        : std::string(awaitingTrustText(engine));
        break;
    case HookInstallState::outdated:
        sub = "needs update";
        action = HookAction::update;
        break;
    }
}

std::string MacHookStatusRow::id() const {
    return std::string(caseName(engine)) + ':' + profilePath;
}

} // namespace velmor
