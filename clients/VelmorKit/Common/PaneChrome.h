#pragma once

#include "VelmorCoreFFI/Records.h"

#include <string>

namespace velmor::VelmorPaneChrome {

/// "Codex wants to run", "Agent needs your input": the engine's name ("Agent" for a plain
/// terminal), then what the item asks for.
std::string needsYouTitle(std::string_view engine, AttentionEventClass eventClass);

} // namespace velmor::VelmorPaneChrome
