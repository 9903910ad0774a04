#pragma once

#include "VelmorKit/Mac/Service/MacBundledDaemonLoginService.h"

#include <optional>

namespace velmor {

/// Another installation of the service, which would collide with the bundled one.
struct MacOtherServiceConflict {
    /// The label of its launch agent.
    std::string name;
    /// A shell command line with which the user can remove it.
    std::string removalCommand;

    bool operator==(const MacOtherServiceConflict&) const = default;
};

namespace MacOtherDuvidudServiceDetector {

/// The label under which the service's own command line used to install it.
inline constexpr std::string_view legacyCLILabel = VELMOR_REVERSE_DNS ".duvidud";
inline constexpr std::string_view homebrewLabel = "homebrew.mxcl.duvidud";

/// Looks for the legacy agent's property list, then Homebrew's, then a loaded legacy job.
std::optional<MacOtherServiceConflict> detect(std::string_view home,
                                              const LaunchctlRunner& runLaunchctl);

} // namespace MacOtherDuvidudServiceDetector
} // namespace velmor
