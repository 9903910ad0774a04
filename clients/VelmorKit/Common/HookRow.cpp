#include "VelmorKit/Common/HookRow.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Common/AgeTexts.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <utility>

namespace velmor {
namespace {

std::string_view nameOf(HookEngine engine) {
    switch (engine) {
    case HookEngine::unspecified:
        return "unspecified";
    case HookEngine::claude:
        return "claude";
    case HookEngine::codex:
        return "codex";
    }
    std::unreachable();
}

} // namespace

std::string HookRow::id() const {
    return fmt::format("{}:{}", nameOf(profile.engine), profile.profilePath);
}

std::optional<HookAction> HookRow::action() const {
    switch (profile.state) {
    case HookInstallState::unspecified:
        return std::nullopt;
    case HookInstallState::none:
    case HookInstallState::launchOnly:
        return HookAction::install;
    case HookInstallState::installed:
        return HookAction::remove;
    case HookInstallState::outdated:
        return HookAction::update;
    }
    std::unreachable();
}

bool HookRow::awaitsEngineTrust() const {
    return profile.awaitingTrust && profile.state == HookInstallState::installed;
}

std::string HookRow::stateLabel() const {
    switch (profile.state) {
    case HookInstallState::unspecified:
        return "unknown";
    case HookInstallState::none:
        return "none";
    case HookInstallState::launchOnly:
        return "launch only";
    case HookInstallState::installed:
        return fmt::format("installed · v{}{}", profile.hookSetVersion,
                           awaitsEngineTrust() ? " · awaiting /hooks trust" : "");
    case HookInstallState::outdated:
        return fmt::format("outdated · v{}", profile.hookSetVersion);
    }
    std::unreachable();
}

std::string HookRow::engineLabel() const {
    if (profile.engine == HookEngine::unspecified)
        return "Unknown engine";
    return EngineMark::displayName(nameOf(profile.engine));
}

std::string HookRow::versionLabel() const {
    const std::string version = Text::replacing(profile.engineVersion, " (Claude Code)", "");
    return version.empty() ? "Version unknown" : "Version " + version;
}

std::string HookRow::activityLabel(Date now) const {
    if (profile.lastEventUnixMs == 0)
        return "No activity yet";
    const std::string elapsed =
        OperationalElapsedFormatter::string(dateFromUnixMs(profile.lastEventUnixMs), now);
    return elapsed == "0m" ? "Active just now" : fmt::format("Last activity {} ago", elapsed);
}

std::vector<std::string> HookRow::diagnostics() const {
    const std::string& detail = profile.detail;
    const bool repeatsState = detail == "none" || detail == "launch only" ||
                              detail == "installed" || detail == "outdated" ||
                              detail == stateLabel() ||
                              detail == fmt::format("installed v{}", profile.hookSetVersion);
    if (awaitsEngineTrust() || detail.empty() || repeatsState)
        return {};
    return {detail};
}

std::optional<std::string> HookRow::engineUpdateGuidance() const {
    const auto baseline = hookEngineUpdateVersion(profile.engine, profile.engineVersion);
    if (!baseline)
        return std::nullopt;
    return fmt::format("Update {} to {} or later on this host using its own updater.",
                       engineLabel(), *baseline);
}

} // namespace velmor
