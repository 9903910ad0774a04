#pragma once

#include <cstddef>
#include <string_view>

/// What the parser may be given, checked before it starts. In these places its work grows with the
/// product of two sizes of the text, and the bounds keep a parse of any text near linear in its
/// length. Elsewhere the parser's work grows with the text alone.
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

/// For each processing instruction ("<?"), declaration ("<!" and a letter) or CDATA section that a
/// paragraph opens, the parser looks through the rest of the paragraph for its end ("?>", ">" or
/// "]]>"), and so a paragraph of openings that never end takes the square of its length. A text is
/// read while the characters looked through for all its openings stay within this.
inline constexpr std::size_t largestHtmlSearch = 4'194'304;

/// Each link that the parser closes walks back over every image still open before it in its
/// paragraph; an image's own "]" closes it, matched or not. A text is read while the images still
/// open at each "]" of a paragraph, summed over the paragraph's "]", stay within this. Where
/// something in the paragraph might hide a "]" from the parser (a code span, raw HTML, a
/// backslash, a link's title), its later "]" are taken to close nothing.
inline constexpr std::size_t largestImageWalk = 524'288;

/// A paragraph here ends at a blank line, the one end that no paragraph runs past; a paragraph
/// that ends earlier (at a heading, a fence or a quote's end) is counted with the next one, which
/// only ever counts more.
bool htmlFits(std::string_view markdown);
bool imagesFit(std::string_view markdown);

} // namespace velmor::MarkdownBounds
