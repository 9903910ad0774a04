#pragma once

#include <cstddef>
#include <string_view>

/// What the parser may be given, checked in one pass before it starts. In two places its work
/// grows with the product of two sizes of the text, and these bounds keep a parse of any text to
/// a few milliseconds, so that a parse on another thread never keeps the main thread waiting long.
namespace velmor::MarkdownBounds {

/// The parser pads every short row of a table to the table's width, and adds each cell of a row
/// by walking the row's cells before it. Tables are read while the cells of the widest line (its
/// pipes plus one), times the number of lines and times themselves, stay within this.
inline constexpr std::size_t largestTableArea = 65'536;

/// For each inline element it adds, the parser walks up through every block around it. A text is
/// read while the sum over its lines of their depth times their characters after the markers
/// stays within this.
inline constexpr std::size_t largestNestingArea = 4'194'304;

bool tablesFit(std::string_view markdown);

/// A line's depth is the width of the quote and list markers and the indentation that begin it,
/// a tab counting four. A line keeps the depth of the line before unless that one was blank, since
/// a paragraph goes on at its depth without markers.
bool nestingFits(std::string_view markdown);

} // namespace velmor::MarkdownBounds
