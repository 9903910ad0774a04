#pragma once

#include "VelmorKit/Markdown/AttributedText.h"

#include <string>
#include <string_view>

/// Markdown as one run of text that keeps only inline styles, for a notification's body: one line
/// a block, list markers in front, headings in strong emphasis, rules left out. No result carries
/// a presentation intent, a link or an image address.
namespace velmor::InlineMarkdown {

AttributedText attributed(std::string_view markdown);

/// The characters of `attributed`.
std::string plain(std::string_view markdown);

} // namespace velmor::InlineMarkdown
