#pragma once

#include <string>
#include <string_view>

/// What the launch agent tool and its callers agree on. The tool takes `kill SIGTERM <target>`,
/// `kickstart <target>` and `print <target>`, and for the user `bootout <target>`, which stops the
/// job and forgets it.
namespace velmor::LaunchAgentTool {

/// Where the tool lies in the application's bundle.
inline constexpr std::string_view pathInBundle = "Contents/Helpers/launchctl";

/// Exit statuses.
inline constexpr int noSuchProcess = 3;
inline constexpr int failed = 5;
inline constexpr int badUsage = 64;
inline constexpr int jobNotLoaded = 113;

/// The target that names the user's job of this label.
std::string jobTarget(std::string_view label);

} // namespace velmor::LaunchAgentTool
