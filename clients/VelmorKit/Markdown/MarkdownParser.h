#pragma once

#include "VelmorKit/Markdown/AttributedText.h"

#include <chrono>
#include <optional>
#include <string_view>

/// Markdown as the chat reads it: CommonMark with tables and strikethrough.
namespace velmor::MarkdownParser {

/// The parser keeps the characters that its inline extensions look for (strikethrough's "~") in
/// one table for the whole process: each parse marks its own there as its inlines begin, reads the
/// table while it reads them, and unmarks them as they end. So parses take turns, one at a time in
/// the process, and a `Turn` is the calling thread's while it lives. `parse` takes one for itself;
/// an application that parses with the same library on other threads takes one around its parses
/// too, so that neither spoils the other's. A thread that holds a turn takes none again, and a
/// turn ends on the thread that took it.
class Turn {
public:
    /// Waits for the turn, after every thread that waits for one in `within`.
    Turn();
    /// The turn if it comes within `patience`, ahead of the threads that wait in `Turn()`; none
    /// if another thread holds it that long.
    static std::optional<Turn> within(std::chrono::nanoseconds patience);

    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

private:
    struct Taken {};
    explicit Turn(Taken);

    bool holds_ = false;
};

/// The attributed text of `markdown`. The blocks' characters follow each other with nothing
/// between them, and each run's presentation intent names the blocks around it:
/// - a soft line break is a space, a hard one a newline;
/// - a code block is its lines, each ending in a newline;
/// - raw HTML stays literal text, and a block of it is a paragraph without its final newline;
/// - a thematic break is one "—";
/// - an image is its alternative text, which carries the image's address;
/// - a link keeps its address only when `opens` allows it; otherwise its text is plain.
/// Beyond `MarkdownBounds::largestTableArea` tables read as paragraphs, and beyond its other bounds
/// the text is refused. Ill-formed UTF-8 reads as U+FFFD. Any thread may call it; it reads the
/// text's inlines in its `Turn`, and so may wait for a parse on another thread.
std::optional<AttributedText> parse(std::string_view markdown);

/// Whether a link may open: an http, https or mailto address.
bool opens(std::string_view url);

} // namespace velmor::MarkdownParser
