#include "VelmorKit/Markdown/MarkdownBounds.h"

#include <algorithm>

namespace velmor::MarkdownBounds {
namespace {

// Calls `visit` with each line of the text, without its line break: "\n", "\r\n" or "\r".
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        visit(text.substr(0, end));
        std::size_t next = end;
        if (next < text.size())
            next += text.substr(next).starts_with("\r\n") ? 2 : 1;
        text.remove_prefix(next);
    }
}

bool isMarker(char c) {
    return c == '>' || c == '-' || c == '*' || c == '+' || c == '.' || c == ')' ||
           (c >= '0' && c <= '9');
}

struct Opening {
    std::size_t width = 0;
    std::size_t length = 0;
};

Opening opening(std::string_view line) {
    Opening found;
    for (const char c : line) {
        if (c == '\t')
            found.width += 4;
        else if (c == ' ' || isMarker(c))
            found.width += 1;
        else
            break;
        ++found.length;
    }
    return found;
}

} // namespace

bool tablesFit(std::string_view markdown) {
    std::size_t lines = 0;
    std::size_t widest = 0;
    forEachLine(markdown, [&](std::string_view line) {
        ++lines;
        widest = std::max<std::size_t>(widest, std::ranges::count(line, '|') + 1);
    });
    // A row's cells cost their number each as well, so a row of 16,384 cells took half a second.
    return lines == 0 || widest <= largestTableArea / std::max(lines, widest);
}

bool nestingFits(std::string_view markdown) {
    std::size_t area = 0;
    std::size_t depth = 0;
    bool fits = true;
    forEachLine(markdown, [&](std::string_view line) {
        const Opening begun = opening(line);
        const std::size_t characters = line.size() - begun.length;
        depth = std::max(depth, begun.width);
        if (characters > 0 && depth > (largestNestingArea - area) / characters)
            fits = false;
        else if (fits)
            area += depth * characters;
        if (characters == 0)
            depth = 0;
    });
    return fits;
}

} // namespace velmor::MarkdownBounds
