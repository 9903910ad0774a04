#pragma once

#include <span>
#include <string>
#include <string_view>

/// The draft texts of the files sheet.
namespace velmor::VelmorFilesSheet {

/// The draft with "@" and each non-empty path appended, each followed by one space, and a space
/// first where the draft doesn't already end in one.
std::string draft(std::string_view text, std::span<const std::string> insertingAtFiles);

/// The draft with the token and one space appended, after a space where one is missing.
std::string appending(std::string_view token, std::string_view to);

} // namespace velmor::VelmorFilesSheet
