#pragma once

#include "VelmorKit/Common/HookRow.h"

#include <optional>
#include <string>

namespace velmor {

/// One hook profile on the settings screen.
struct MacHookStatusRow {
    MacHookStatusRow(std::string label, const HookRow& row);

    HookEngine engine;
    std::string profilePath;
    std::string label;
    /// The line that states how far the hooks are installed.
    std::string sub;
    bool isHealthy = false;
    std::optional<HookAction> action;

    bool operator==(const MacHookStatusRow&) const = default;

    /// The engine's name and the profile's path.
    std::string id() const;
};

} // namespace velmor
