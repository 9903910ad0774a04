#pragma once

#include "VelmorKit/Markdown/AttributedText.h"

#include <cstddef>
#include <string_view>

/// Markdown as the chat reads it: CommonMark with tables and strikethrough.
namespace velmor::MarkdownParser {

/// Tables are read while the number of cells in the text's widest line, times its number of
/// lines, stays within this; beyond it a table's lines read as paragraphs. The parser pads every
/// short row to the table's width, which makes a wide table over many short rows very slow.
inline constexpr std::size_t largestTableArea = 65'536;

/// The attributed text of `markdown`. The blocks' characters follow each other with nothing
/// between them, and each run's presentation intent names the blocks around it:
/// - a soft line break is a space, a hard one a newline;
/// - a code block is its lines, each ending in a newline;
/// - raw HTML stays literal text, and a block of it is a paragraph without its final newline;
/// - a thematic break is one "—";
/// - an image is its alternative text, which carries the image's address;
/// - a link keeps its address only when `opens` allows it; otherwise its text is plain.
/// Every text parses; ill-formed UTF-8 reads as U+FFFD. Any thread may call it: the parser keeps
/// some state of its extensions in globals, so parses take turns.
AttributedText parse(std::string_view markdown);

/// Whether a link may open: an http, https or mailto address.
bool opens(std::string_view url);

} // namespace velmor::MarkdownParser
