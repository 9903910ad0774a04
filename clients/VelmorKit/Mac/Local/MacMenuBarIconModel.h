#pragma once

#include "VelmorKit/Mac/Local/MacLogin.h"

#include <functional>
#include <vector>

/// What the menu-bar icon shows, as plain values.
namespace velmor::MacMenuBarIconModel {

struct Ring {
    /// Absent when the login has no reading or no headline window.
    std::optional<std::uint32_t> usedPermille;
    bool blocked = false;
    bool isStale = false;

    bool operator==(const Ring&) const = default;
};

enum class Badge { none, needsSetup, duvidudStopped };

/// One ring for each of the first three logins that are shown.
std::vector<Ring> rings(const std::vector<MacLogin>& logins,
                        const std::function<bool(const MacLogin&)>& shownInMenuBar, Date now);

Badge badge(bool needsSetup, bool duvidudStopped);

} // namespace velmor::MacMenuBarIconModel
