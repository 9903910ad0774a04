#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::testing {

/// Markdown that agents write, and that a host may send to cost the phone the most: one shape
/// repeated. Each has many blocks for its text but `words`, one paragraph of plain prose, and
/// `nesting`, one letter in quotes nested as deep as the text goes.
enum class MarkdownShape {
    paragraphs,
    listItems,
    table,
    headings,
    quotes,
    links,
    code,
    words,
    nesting
};

inline constexpr MarkdownShape markdownShapes[] = {
    MarkdownShape::paragraphs, MarkdownShape::listItems, MarkdownShape::table,
    MarkdownShape::headings,   MarkdownShape::quotes,    MarkdownShape::links,
    MarkdownShape::code,       MarkdownShape::words,     MarkdownShape::nesting,
};

/// The most markdown that the display guard admits in one text.
inline constexpr std::size_t largestMarkdownText = 32'768;

/// Columns of the `table` shape: a cell is two characters, and each is a block of its own.
inline constexpr int markdownTableColumns = 64;

inline std::string_view nameOf(MarkdownShape shape) {
    switch (shape) {
    case MarkdownShape::paragraphs:
        return "paragraphs";
    case MarkdownShape::listItems:
        return "list items";
    case MarkdownShape::table:
        return "table";
    case MarkdownShape::headings:
        return "headings";
    case MarkdownShape::quotes:
        return "quotes";
    case MarkdownShape::links:
        return "links";
    case MarkdownShape::code:
        return "code";
    case MarkdownShape::words:
        return "words";
    case MarkdownShape::nesting:
        return "nesting";
    }
    return "";
}

/// `shape` repeated to exactly `bytes` bytes; the last repetition may be cut short.
inline std::string markdownOf(MarkdownShape shape, std::size_t bytes) {
    std::string text;
    std::string unit;
    switch (shape) {
    case MarkdownShape::paragraphs:
        unit = "a\n\n";
        break;
    case MarkdownShape::listItems:
        unit = "- a\n";
        break;
    case MarkdownShape::table: {
        std::string delimiter = "|";
        unit = "|";
        for (int column = 0; column < markdownTableColumns; ++column) {
            unit += "a|";
            delimiter += "-|";
        }
        unit += "\n";
        text = unit + delimiter + "\n";
        break;
    }
    case MarkdownShape::headings:
        unit = "# a\n";
        break;
    case MarkdownShape::quotes:
        unit = "> a\n\n";
        break;
    case MarkdownShape::links:
        unit = "[a](https://velmor.example/a) ";
        break;
    case MarkdownShape::code:
        unit = "```\na\n```\n";
        break;
    case MarkdownShape::words:
        unit = "word ";
        break;
    case MarkdownShape::nesting:
        return bytes == 0 ? "" : std::string(bytes - 1, '>') + "a";
    }
    while (text.size() < bytes)
        text += unit;
    text.resize(bytes);
    return text;
}

} // namespace velmor::testing
