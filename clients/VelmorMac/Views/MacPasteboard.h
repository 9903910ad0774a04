#pragma once

#include <string>

namespace velmor {

/// Replaces what the system clipboard holds with `text`, as plain text.
void copyToPasteboard(const std::string& text);

} // namespace velmor
