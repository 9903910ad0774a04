#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace velmor {

enum class HookAction { install, update, remove };

/// The hook installation of one agent profile, as the Mac's menu and the phone both show it.
struct HookRow {
    HookProfile profile;

    std::string id() const;

    /// What the user can do next; nothing while the state is unknown.
    std::optional<HookAction> action() const;

    /// The hooks are installed, but the engine runs them only once the user has trusted them there.
    bool awaitsEngineTrust() const;

    std::string stateLabel() const;
    std::string engineLabel() const;
    std::string versionLabel() const;
    std::string activityLabel(Date now) const;

    /// The host's detail, unless it only repeats the state.
    std::vector<std::string> diagnostics() const;

    /// Advice to update an engine that is older than the hooks were verified with.
    std::optional<std::string> engineUpdateGuidance() const;

    bool operator==(const HookRow&) const = default;
};

} // namespace velmor
