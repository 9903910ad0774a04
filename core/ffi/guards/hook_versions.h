#pragma once

#include "ffi/records.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmor::core::ffi {

/// Gives the version that the user should update the engine to, if the `version` that it reports
/// is older than the one that the hooks were verified against. A text that is not a plain release
/// number gives nothing. This is advice only: it establishes no trust and no capability.
std::optional<std::string> hook_engine_update_version(HookEngine engine, std::string_view version);

} // namespace velmor::core::ffi
