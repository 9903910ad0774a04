#pragma once

#include <string_view>

namespace velmor::testing {

/// Whether the bidirectional algorithm, resolving `text` as one paragraph whose direction its first
/// strong character decides (left to right without one), leaves every character of the last `part`
/// in it at the level of a left-to-right paragraph: neither reversed nor embedded by what comes
/// before it, even where that could show only beside right-to-left text. False when `text` doesn't
/// hold `part`.
bool readsLeftToRight(std::string_view text, std::string_view part);

} // namespace velmor::testing
