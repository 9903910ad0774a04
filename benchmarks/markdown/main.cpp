// What the slowest shape of markdown costs a parse against plain words, both at the size of the
// largest chat item: the shapes that the parser reads in more than linear time, cut down to what
// the bounds let through, and the shapes that cost the most per character.

#include "VelmorKit/Markdown/MarkdownBounds.h"
#include "VelmorKit/Markdown/MarkdownParser.h"
#include "harness/figures.h"

#include <algorithm>
#include <string>

using namespace velmor;

namespace {

/// A chat item's body is at most this long.
constexpr std::size_t largestItem = 32'768;

/// `opening`, then `unit` repeated to the size of the largest item.
std::string filled(std::string opening, std::string_view unit) {
    while (opening.size() + unit.size() <= largestItem)
        opening += unit;
    return opening;
}

/// `count` repetitions of `opening` in one paragraph, then words up to the largest item: as many
/// openings as the bound lets look through the words after them.
std::string opened(std::string_view opening, std::size_t count) {
    std::string text;
    for (std::size_t at = 0; at < count; ++at)
        text += opening;
    return filled(text, "word ");
}

std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t at = 0; at < count; ++at)
        text += unit;
    return text;
}

bench::Case parsing(std::string markdown) {
    return [markdown = std::move(markdown)](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(MarkdownParser::parse(markdown));
    };
}

} // namespace

int main() {
    // Openings that look through about 32,000 characters each, as many as the bound allows.
    constexpr std::size_t searches = MarkdownBounds::largestHtmlSearch / largestItem;
    // Open images with as many links after them as the bound allows.
    constexpr std::size_t images = 512;
    const std::map<std::string, bench::Case> cases = {
        {"plain words", parsing(filled("", "word "))},
        {"instructions", parsing(filled("a", "<?"))},
        {"declarations", parsing(filled("a ", "<!A "))},
        {"sections", parsing(filled("a ", "<![CDATA["))},
        {"images of links", parsing(filled("", "![[]()"))},
        {"instructions within", parsing(opened("<?", searches))},
        {"declarations within", parsing(opened("<!A ", searches))},
        {"sections within", parsing(opened("<![CDATA[", searches))},
        {"images within",
         parsing(filled(repeated("![", images) +
                            repeated("[]()", MarkdownBounds::largestImageWalk / images),
                        "word "))},
        {"emphasis", parsing(filled("", "_*"))},
        {"brackets", parsing(filled("", "*["))},
    };
    const auto times = bench::medians(cases);
    double slowest = 0;
    for (const auto& [name, time] : times)
        slowest = std::max(slowest, time);
    bench::reportAtMost("markdown_slowest_parse", slowest / times.at("plain words"), 150);
}
