#include "VelmorKit/Markdown/MarkdownBounds.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmor::MarkdownBounds {
namespace {

// The position of the first character at or after `from` that `wanted` accepts, or the text's
// size. `find_first_of` searches its whole set for each character, which took longer than
// parsing the plain words of a 32 KiB text.
template <class Wanted>
std::size_t findFrom(std::string_view text, std::size_t from, Wanted wanted) {
    return static_cast<std::size_t>(std::find_if(text.begin() + from, text.end(), wanted) -
                                    text.begin());
}

// Calls `visit` with each line of the text, without its line break: "\n", "\r\n" or "\r".
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = findFrom(text, 0, [](char c) { return c == '\r' || c == '\n'; });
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

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The openings of raw HTML whose end the parser looks for in the rest of the paragraph.
struct HtmlSearches {
    std::size_t instructions = 0;
    std::size_t declarations = 0;
    std::size_t sections = 0;

    std::size_t open() const { return instructions + declarations + sections; }

    // Reads the character at `at`: the end of some searches or the opening of one.
    void read(std::string_view line, std::size_t at) {
        const std::string_view rest = line.substr(at);
        if (rest.starts_with("?>")) // the "?" of a "<?" just before is no end of it
            instructions = at > 0 && line[at - 1] == '<' ? 1 : 0;
        if (rest.starts_with('>'))
            declarations = 0;
        if (rest.starts_with("]]>"))
            sections = 0;
        if (rest.starts_with("<?"))
            ++instructions;
        else if (rest.starts_with("<![CDATA["))
            ++sections;
        else if (rest.size() > 2 && rest.starts_with("<!") && isAsciiLetter(rest[2]))
            ++declarations;
    }
};

// The end of a link's destination and title that begin at `from`, just past a "](", when they
// hold nothing that `ImageWalks` reads, whether or not the parser takes them for a link; none
// when they might.
std::optional<std::size_t> plainLinkTail(std::string_view line, std::size_t from) {
    const auto plain = [](char c) {
        return c != '[' && c != ']' && c != '`' && c != '<' && c != '\\' && c != '(';
    };
    std::size_t at = from;
    while (at < line.size() && line[at] != ')' && line[at] != ' ' && line[at] != '\t') {
        if (!plain(line[at]) || line[at] == '"' || line[at] == '\'')
            return std::nullopt;
        ++at;
    }
    at = line.find_first_not_of(" \t", at);
    if (at != std::string_view::npos && (line[at] == '"' || line[at] == '\'')) {
        const std::size_t end = line.find(line[at], at + 1);
        if (end == std::string_view::npos ||
            !std::ranges::all_of(line.substr(at + 1, end - at - 1), plain))
            return std::nullopt;
        at = line.find_first_not_of(" \t", end + 1);
    }
    if (at == std::string_view::npos || line[at] != ')')
        return std::nullopt;
    return at;
}

// The brackets still open in a paragraph, as the parser keeps them: each "[" and "![" opens one,
// and each "]" closes the last one open, whether or not it makes a link of it. Closing a link, the
// parser walks back over the brackets open before it, past every image and as far as the first
// link bracket that an earlier link closed; the links' brackets that a walk passes are never
// walked again, and so only the images count.
//
// A "]" may be hidden from the parser, inside a code span, raw HTML, an autolink, a link's
// destination or title, or behind a backslash; closing a bracket for it would count less than
// the parser walks. So once a paragraph holds anything that could hide one ("`", "<", "\\" or a
// link's tail that holds more than plain characters), its "]" close nothing more until the
// paragraph ends, and each counts every image still open. A bracket that the parser never sees
// is counted as open, which only ever counts more.
class ImageWalks {
public:
    /// Reads the character at `at`, one that `imagesFit` looks for, and returns the images that a
    /// link closed there would walk over.
    std::size_t read(std::string_view line, std::size_t at) {
        switch (line[at]) {
        case '!':
            if (line.substr(at).starts_with("![")) {
                opened_.push_back(true);
                ++images_;
            }
            return 0;
        case '[':
            // The "[" of a "![" was read with its "!".
            if (at == 0 || line[at - 1] != '!')
                opened_.push_back(false);
            return 0;
        case ']':
            return close(line, at);
        default:
            mayHide_ = true;
            return 0;
        }
    }

private:
    std::size_t close(std::string_view line, std::size_t at) {
        if (mayHide_)
            return images_;
        if (!opened_.empty()) {
            images_ -= opened_.back() ? 1 : 0;
            opened_.pop_back();
        }
        if (line.substr(at).starts_with("](") && !plainLinkTail(line, at + 2))
            mayHide_ = true;
        return images_;
    }

    /// Whether each open bracket is an image's, innermost last.
    std::vector<bool> opened_;
    std::size_t images_ = 0;
    bool mayHide_ = false;
};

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

bool htmlFits(std::string_view markdown) {
    std::size_t searched = 0;
    HtmlSearches searches;
    bool fits = true;
    forEachLine(markdown, [&](std::string_view line) {
        if (isBlank(line))
            searches = {};
        // Every search still open looks through each character, its opening's included, and the
        // line's break.
        std::size_t read = 0;
        const auto lookThrough = [&](std::size_t upTo) {
            const std::size_t open = searches.open();
            const std::size_t characters = upTo - read;
            if (open > 0 && characters > (largestHtmlSearch - searched) / open)
                fits = false;
            else
                searched += open * characters;
            read = upTo;
        };
        const auto readable = [](char c) { return c == '<' || c == '?' || c == '>' || c == ']'; };
        for (std::size_t at = findFrom(line, 0, readable); fits && at < line.size();
             at = findFrom(line, at + 1, readable)) {
            lookThrough(at);
            searches.read(line, at);
        }
        if (fits)
            lookThrough(line.size() + 1);
    });
    return fits;
}

bool imagesFit(std::string_view markdown) {
    std::size_t walked = 0;
    ImageWalks walks;
    bool fits = true;
    forEachLine(markdown, [&](std::string_view line) {
        if (isBlank(line))
            walks = {};
        const auto tracked = [](char c) {
            return c == '!' || c == '[' || c == ']' || c == '`' || c == '<' || c == '\\';
        };
        for (std::size_t at = findFrom(line, 0, tracked); fits && at < line.size();
             at = findFrom(line, at + 1, tracked)) {
            const std::size_t images = walks.read(line, at);
            if (images > largestImageWalk - walked)
                fits = false;
            else
                walked += images;
        }
    });
    return fits;
}

} // namespace velmor::MarkdownBounds
