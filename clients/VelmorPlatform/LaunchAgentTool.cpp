#include "VelmorPlatform/LaunchAgentTool.h"

#include <fmt/core.h>
#include <unistd.h>

namespace velmor::LaunchAgentTool {

std::string jobTarget(std::string_view label) {
    return fmt::format("gui/{}/{}", ::getuid(), label);
}

} // namespace velmor::LaunchAgentTool
