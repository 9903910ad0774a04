#pragma once

#include <string>
#include <string_view>

namespace velmor {

/// The text as one word of a shell command line, in quotes only if it needs them.
std::string shellWord(std::string_view text);

} // namespace velmor
