#pragma once

#include "VelmorKit/Markdown/AttributedText.h"

#include <optional>
#include <string_view>

/// Markdown as the chat reads it: CommonMark with tables and strikethrough.
namespace velmor::MarkdownParser {

/// The attributed text of `markdown`. The blocks' characters follow each other with nothing
/// between them, and each run's presentation intent names the blocks around it:
/// - a soft line break is a space, a hard one a newline;
/// - a code block is its lines, each ending in a newline;
/// - raw HTML stays literal text, and a block of it is a paragraph without its final newline;
/// - a thematic break is one "—";
/// - an image is its alternative text, which carries the image's address;
/// - a link keeps its address only when `opens` allows it; otherwise its text is plain.
/// Beyond `MarkdownBounds::largestTableArea` tables read as paragraphs, and beyond its other bounds
/// the text is refused. Ill-formed UTF-8 reads as U+FFFD. Any number of threads may call it at
/// once, and none waits for another.
std::optional<AttributedText> parse(std::string_view markdown);

/// Whether a link may open: an http, https or mailto address.
bool opens(std::string_view url);

} // namespace velmor::MarkdownParser
