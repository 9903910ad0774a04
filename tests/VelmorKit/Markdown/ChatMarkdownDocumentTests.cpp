#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Markdown/MarkdownBounds.h"
#include "VelmorKit/Markdown/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace velmor::testing {
namespace {

using Document = ChatMarkdownDocument;
using Kind = Document::BlockKind;

// One line a block: kind, list depth, marker, quote, then the characters.
std::string describe(const Document::Block& block) {
    std::string line = match(
        block.kind, [](const Kind::Heading& heading) { return fmt::format("h{}", heading.level); },
        [](const Kind::Code& code) { return "code " + code.language.value_or("-"); },
        [](const Kind::Paragraph&) { return std::string("p"); },
        [](const Kind::Rule&) { return std::string("rule"); });
    if (block.listDepth > 0)
        line += fmt::format(" depth {}", block.listDepth);
    if (block.listMarker)
        line += " [" + *block.listMarker + "]";
    if (block.isQuoted)
        line += " quoted";
    return line + ": " + block.plainText();
}

std::vector<std::string> describe(std::string_view markdown) {
    const Document document(markdown);
    std::vector<std::string> lines;
    for (const Document::Block& block : document.blocks())
        lines.push_back(describe(block));
    return lines;
}

TEST(ChatMarkdownDocument, CutsTheParsedTextIntoBlocks) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"   ", {"p:    "}},
        {"# Title", {"h1: Title"}},
        {"### Three *in* it", {"h3: Three in it"}},
        {"one\n\ntwo", {"p: one", "p: two"}},
        {"a soft\nbreak and a hard  \nbreak", {"p: a soft break and a hard\nbreak"}},
        {"1. one\n2. two", {"p depth 1 [1.]: one", "p depth 1 [2.]: two"}},
        {"- one\n- two", {"p depth 1 [•]: one", "p depth 1 [•]: two"}},
        // The parser's ordinals: a list counts on from its first number.
        {"7. seven\n1. eight", {"p depth 1 [7.]: seven", "p depth 1 [8.]: eight"}},
        {"- outer\n  - inner", {"p depth 1 [•]: outer", "p depth 2 [•]: inner"}},
        {"1. outer\n   - inner\n\n   again",
         {"p depth 1 [1.]: outer", "p depth 2 [•]: inner", "p depth 1: again"}},
        {"- first\n\n  second", {"p depth 1 [•]: first", "p depth 1: second"}},
        {"- # Heading in a list", {"h1 depth 1 [•]: Heading in a list"}},
        {"```bash\necho hi\nls\n```", {"code bash: echo hi\nls\n"}},
        {"```python title=x\npass\n```", {"code python: pass\n"}},
        {"```\nplain\n```", {"code -: plain\n"}},
        {"    indented", {"code -: indented\n"}},
        {"- ```sh\n  ls\n  ```", {"code sh depth 1 [•]: ls\n"}},
        {"> quoted", {"p quoted: quoted"}},
        {"> - quoted item", {"p depth 1 [•] quoted: quoted item"}},
        {"above\n\n***\n\nbelow", {"p: above", "rule: —", "p: below"}},
        // Raw HTML stays as it was written.
        {"<div>\n*x*\n</div>\n\nafter", {"p: <div>\n*x*\n</div>", "p: after"}},
        {"a <b>bold</b> tag", {"p: a <b>bold</b> tag"}},
        // An image is its alternative text; one without any leaves nothing to parse.
        {"see ![a chart](https://velmor.example/c.png)", {"p: see a chart"}},
        {"![](https://velmor.example/c.png)", {"p: ![](https://velmor.example/c.png)"}},
        {"[ref]: https://velmor.example", {"p: [ref]: https://velmor.example"}},
        {"| a | b |\n|---|---|\n| c | d |", {"p: a", "p: b", "p: c", "p: d"}},
        {"~~gone~~ and ~kept~", {"p: gone and kept"}},
        {"bad \xff byte", {"p: bad \uFFFD byte"}},
    };
    for (const auto& [markdown, expected] : cases)
        EXPECT_EQ(describe(markdown), expected) << markdown;
}

TEST(ChatMarkdownDocument, NumbersBlocksByTheirInnermostParsedBlock) {
    const Document document("one\n\ntwo\n\n- item\n\n  more");
    ASSERT_EQ(document.blocks().size(), 4u);
    std::set<std::int64_t> ids;
    for (const Document::Block& block : document.blocks())
        ids.insert(block.id);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_FALSE(ids.contains(0));

    const Document::Block spaces = Document("  \n ").blocks().at(0);
    EXPECT_EQ(spaces.id, 0);
    EXPECT_EQ(spaces.text, AttributedText("  \n "));
}

TEST(ChatMarkdownDocument, KeepsTheInlineAttributesAndTheIntentInTheText) {
    const Document document("Some **bold** and [a link](https://velmor.example/x) and "
                            "[no link](javascript:alert(1)) and `code`.");
    ASSERT_EQ(document.blocks().size(), 1u);
    const AttributedText text = document.blocks()[0].text;

    const auto attributesOf = [&](std::string_view part) {
        const std::size_t at = text.characters().find(part);
        const AttributedText slice = text.sliced(at, at + part.size());
        EXPECT_EQ(slice.runs().size(), 1u) << part;
        return slice.runs().at(0).attributes;
    };
    EXPECT_EQ(attributesOf("bold").inlineIntents, InlineIntent::stronglyEmphasized);
    EXPECT_EQ(attributesOf("a link").link, "https://velmor.example/x");
    EXPECT_EQ(attributesOf("no link").link, std::nullopt);
    EXPECT_EQ(attributesOf("code").inlineIntents, InlineIntent::code);
    EXPECT_TRUE(attributesOf("Some ").inlineIntents.empty());

    const PresentationIntent& intent = attributesOf("Some ").presentationIntent;
    ASSERT_FALSE(intent.empty());
    EXPECT_EQ(intent.innermost().kind, PresentationIntent::Kind::paragraph);
    EXPECT_EQ(intent.innermost().identity, document.blocks()[0].id);
    EXPECT_EQ(std::next(intent.begin()), intent.end());

    const AttributedText image = Document("![alt](https://velmor.example/i.png)x").blocks()[0].text;
    EXPECT_EQ(image.runs().at(0).attributes.imageURL, "https://velmor.example/i.png");
    EXPECT_EQ(image.runs().at(1).attributes.imageURL, std::nullopt);
}

TEST(ChatMarkdownDocument, OpensOnlyWebAndMailLinks) {
    const std::pair<const char*, bool> cases[] = {
        {"https://velmor.example", true},
        {"HTTP://velmor.example", true},
        {"mailto:a@velmor.example", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"velmor.example/page", false},
        {"", false},
    };
    for (const auto& [url, opens] : cases)
        EXPECT_EQ(MarkdownParser::opens(url), opens) << url;
    EXPECT_EQ(Document("<mailto:a@velmor.example>").blocks()[0].text.runs()[0].attributes.link,
              "mailto:a@velmor.example");
}

TEST(ChatMarkdownDocument, ParsingAgainGivesAnEqualDocument) {
    constexpr std::string_view markdown =
        "# T\n\n1. *a*\n   > b\n\n```c\nx\n```\n\n---\n| a |\n|-|";
    EXPECT_EQ(Document(markdown), Document(markdown));
    EXPECT_NE(Document(markdown), Document("# T"));
    // The same characters in another block structure differ.
    EXPECT_NE(Document("- a"), Document("1. a"));
}

// The list that `blocks()` returns is made for each call; its iterators outlive it.
TEST(ChatMarkdownDocument, ReadsItsBlocksThroughIteratorsKeptPastTheStatement) {
    const Document document("one\n\n- two\n\n```sh\nthree\n```");
    const auto begin = document.blocks().begin();
    const auto end = document.blocks().end();
    std::vector<std::string> lines;
    for (auto block = begin; block != end; ++block)
        lines.push_back(describe(*block));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"p: one", "p depth 1 [•]: two", "code sh: three\n"}));
}

// A header of `columns` cells, its delimiter row, and one-cell rows up to `lines` lines.
std::string wideTable(std::size_t columns, std::size_t lines) {
    std::string header = "h";
    std::string delimiter = "-";
    for (std::size_t column = 1; column < columns; ++column) {
        header += "|h";
        delimiter += "|-";
    }
    std::string table = header + "\n" + delimiter + "\n";
    for (std::size_t line = 2; line < lines; ++line)
        table += "x\n";
    return table;
}

TEST(ChatMarkdownDocument, ComparesTheBlocksOfTwoDocumentsWithoutMakingThem) {
    const struct {
        const char* first;
        const char* second;
        std::size_t shared;
        // Pairs of blocks, of the first and of the second, that read alike.
        std::vector<std::pair<std::size_t, std::size_t>> alike;
    } cases[] = {
        {"a\n\nb", "a\n\nb", 2, {{0, 0}, {1, 1}}},
        {"a\n\n~~b~~ [l](https://x)", "a\n\n~~b~~ [l](https://x) c", 1, {{0, 0}}},
        {"- a\n- b", "- a\n- b\n- c", 2, {{0, 0}, {1, 1}}},
        // What comes after the blocks may change them, and what comes before their ids.
        {"[x]\n\nb", "[x]\n\nb\n\n[x]: https://x", 0, {{1, 1}}},
        {"a\n\n*b*", "c\n\na\n\n*b*", 0, {{0, 1}, {1, 2}}},
        {"> a\n\n```sh\nb\n```", "x\n\n> a\n\n```sh\nb\n```", 0, {{0, 1}, {1, 2}}},
        {"- a", "1. a", 0, {}},
        {"```sh\nb\n```", "```c\nb\n```", 0, {}},
        {"a\n---", "a\n===", 0, {}},
        // A start in common, and after it what a later block adds to the tables: its enclosing
        // blocks, an address, a language.
        {"a\n\n> - b", "a\n\n> 1. b", 1, {{0, 0}}},
        {"a\n\n> - b\n\nc", "a\n\n> - b\n\n> c", 2, {{0, 0}, {1, 1}}},
        {"a\n\n[l](https://x)", "a\n\n[l](https://y)", 1, {{0, 0}}},
        {"a\n\n```sh\nb\n```", "a\n\n```c\nb\n```", 1, {{0, 0}}},
    };
    for (const auto& [first, second, shared, alike] : cases) {
        const Document one(first);
        const Document other(second);
        EXPECT_EQ(one.sharedBlocks(other), shared) << second;
        Document::Comparison comparison(one, other);
        for (std::size_t mine = 0; mine < one.blocks().size(); ++mine) {
            for (std::size_t theirs = 0; theirs < other.blocks().size(); ++theirs) {
                const bool expected = std::ranges::count(alike, std::pair(mine, theirs)) > 0;
                EXPECT_EQ(comparison.alike(mine, theirs), expected)
                    << second << ": " << mine << " and " << theirs;
            }
        }
    }
}

TEST(ChatMarkdownDocument, ReadsAWideTableOverManyLinesAsProse) {
    static_assert(256 * 256 == MarkdownBounds::largestTableArea);
    const Document within(wideTable(256, 256));
    // The header's cells, and the first cell of each row below it.
    EXPECT_EQ(within.blocks().size(), 256u + 254u);
    EXPECT_EQ(describe(within.blocks().back()), "p: x");

    const Document beyond(wideTable(256, 257));
    ASSERT_EQ(beyond.blocks().size(), 1u);
    EXPECT_TRUE(beyond.blocks()[0].plainText().starts_with("h|h|h"));

    // However few its lines, a table is no wider than that.
    EXPECT_EQ(Document(wideTable(256, 2)).blocks().size(), 256u);
    EXPECT_EQ(Document(wideTable(257, 2)).blocks().size(), 1u);
}

TEST(ChatMarkdownDocument, WalksANestingTooDeepForAStack) {
    constexpr std::size_t depth = 100'000;
    std::string list;
    for (std::size_t level = 0; level < depth; ++level)
        list += "- ";
    list += "deep";
    const Document nested(list);
    ASSERT_EQ(nested.blocks().size(), 1u);
    EXPECT_EQ(describe(nested.blocks()[0]), fmt::format("p depth {} [•]: deep", depth));

    const Document quoted(std::string(depth, '>') + " deep");
    ASSERT_EQ(quoted.blocks().size(), 1u);
    EXPECT_EQ(describe(quoted.blocks()[0]), "p quoted: deep");
}

TEST(ChatMarkdownDocument, RefusesTextNestedSoDeepThatParsingItWouldTakeLong) {
    // 1,024 columns of markers times 4,096 characters is the largest nesting area.
    const std::string markers = std::string(1023, '>') + " ";
    const Document within(markers + std::string(4096, 'a'));
    ASSERT_EQ(within.blocks().size(), 1u);
    EXPECT_TRUE(within.blocks()[0].isQuoted);
    EXPECT_NE(within.blocks()[0].id, 0);

    const std::string deeper = markers + std::string(4097, 'a');
    const Document beyond(deeper);
    ASSERT_EQ(beyond.blocks().size(), 1u);
    EXPECT_EQ(beyond.blocks()[0].id, 0);
    EXPECT_EQ(beyond.blocks()[0].text, AttributedText(deeper));

    // A line that goes on without markers keeps the depth of the one before, up to a blank line.
    const std::string lazy = markers + "a\n" + std::string(4095, 'b');
    EXPECT_TRUE(MarkdownBounds::nestingFits(lazy));
    EXPECT_FALSE(MarkdownBounds::nestingFits(lazy + "b"));
    EXPECT_TRUE(MarkdownBounds::nestingFits(markers + "a\n\n" + std::string(8192, 'b')));
    EXPECT_FALSE(MarkdownBounds::nestingFits(std::string(1024, '\t') + std::string(1025, 'a')));
}

// `unit` repeated after `opening` up to the size of the largest chat item.
std::string filled(std::string opening, std::string_view unit) {
    while (opening.size() + unit.size() <= 32'768)
        opening += unit;
    return opening;
}

std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t at = 0; at < count; ++at)
        text += unit;
    return text;
}

TEST(ChatMarkdownDocument, RefusesOpeningsThatTheParserWouldSearchPastForLong) {
    // Each took the parser from 40 to 190 ms.
    const std::string refused[] = {
        filled("a", "<?"),
        filled("a ", "<!A "),
        filled("a ", "<![CDATA["),
        filled("", "![[]()"),
    };
    for (const std::string& markdown : refused) {
        const Document document(markdown);
        ASSERT_EQ(document.blocks().size(), 1u) << markdown.substr(0, 20);
        EXPECT_EQ(document.blocks()[0].id, 0) << markdown.substr(0, 20);
        EXPECT_EQ(document.blocks()[0].text, AttributedText(markdown));
    }

    // A message as agents write them, at the size of the largest item, is read whole.
    constexpr std::string_view message =
        "## Build\n\nThe feed starts `<?xml version=\"1.0\"?>` and the page <!DOCTYPE html>; "
        "a <![CDATA[x < y]]> section, ![the chart](https://velmor.example/c.png) and "
        "[the log](https://velmor.example/log), ~~old~~ *new*.\n\n"
        "1. one\n2. two\n\n> quoted <?php echo 1; ?>\n\n| a | b |\n|---|---|\n| c | d |\n\n"
        "```xml\n<?xml version=\"1.0\"?>\n<![CDATA[ unclosed\n```\n\n";
    const std::size_t blocks = Document(message).blocks().size();
    const std::string messages = filled(std::string(message), message);
    EXPECT_EQ(Document(messages).blocks().size(), messages.size() / message.size() * blocks);
}

TEST(ChatMarkdownDocument, BoundsTheSearchesForTheEndOfRawHtmlAndTheWalksOverOpenImages) {
    constexpr std::size_t html = MarkdownBounds::largestHtmlSearch;
    // An opening is counted from its "<" to its line's break.
    EXPECT_TRUE(MarkdownBounds::htmlFits("<?" + std::string(html - 3, 'a')));
    EXPECT_FALSE(MarkdownBounds::htmlFits("<?" + std::string(html - 2, 'a')));
    EXPECT_FALSE(MarkdownBounds::htmlFits("<!A" + std::string(html, 'a')));
    EXPECT_FALSE(MarkdownBounds::htmlFits("<![CDATA[" + std::string(html, 'a')));
    EXPECT_FALSE(MarkdownBounds::htmlFits("a\n<?\n" + std::string(html, 'a')));
    // Its end, or a blank line, ends its search; "<?>" is no end of its own "<?".
    EXPECT_TRUE(MarkdownBounds::htmlFits("<?a?>" + std::string(html, 'a')));
    EXPECT_FALSE(MarkdownBounds::htmlFits("<?>" + std::string(html, 'a')));
    EXPECT_TRUE(MarkdownBounds::htmlFits("<!A >" + std::string(html, 'a')));
    EXPECT_TRUE(MarkdownBounds::htmlFits("<![CDATA[]]>" + std::string(html, 'a')));
    EXPECT_TRUE(MarkdownBounds::htmlFits("<?\n \t\n" + std::string(html, 'a')));
    EXPECT_TRUE(MarkdownBounds::htmlFits("<!-- " + std::string(html, 'a')));

    // 512 images left open, and as many links after them as the bound allows, or one more.
    const std::string open = repeated("![", 512);
    const std::string links = repeated("[]()", MarkdownBounds::largestImageWalk / 512);
    const std::string oneMore = links + "[]()";
    const std::pair<std::string, bool> walks[] = {
        {open + links, true},
        {open + oneMore, false},
        {open + "\n\n" + oneMore, true},
        {repeated("[", 512) + oneMore, true},
        // An image's "]" closes it, matched or not.
        {"![" + std::string(MarkdownBounds::largestImageWalk + 1, ']'), true},
        {open + repeated("]", 512) + oneMore, true},
        {repeated("![a](b \"t\") ", 4096) + oneMore, true},
        // Those that the parser never sees leave the images open.
        {open + "`" + repeated("]", 512) + "`" + oneMore, false},
        {open + repeated("\\]", 512) + oneMore, false},
        {open + "<a title=\"" + repeated("]", 512) + "\">" + oneMore, false},
        {open + "[x](y \"" + repeated("]", 512) + "\")" + oneMore, false},
        {open + "[x](<" + repeated("]", 512) + ">)" + oneMore, false},
    };
    for (std::size_t at = 0; at < std::size(walks); ++at)
        EXPECT_EQ(MarkdownBounds::imagesFit(walks[at].first), walks[at].second) << "case " << at;

    // A paragraph of 8 KB of well-formed images, which the parser reads in a few milliseconds.
    const Document images(repeated("![a](b) ", 1024));
    ASSERT_EQ(images.blocks().size(), 1u);
    EXPECT_NE(images.blocks()[0].id, 0);
    EXPECT_EQ(std::ranges::count(images.blocks()[0].plainText(), 'a'), 1024);
}

TEST(PresentationIntent, LetsGoOfAChainTooLongForAStack) {
    PresentationIntent intent;
    for (std::int64_t identity = 1; identity <= 1'000'000; ++identity)
        intent =
            intent.nested({.kind = PresentationIntent::Kind::blockQuote, .identity = identity});
    EXPECT_EQ(intent.innermost().identity, 1'000'000);
    EXPECT_EQ(std::distance(intent.begin(), intent.end()), 1'000'000);
    intent = {};
    EXPECT_TRUE(intent.empty());
}

TEST(ChatMarkdownDocument, ParsesOnSeveralThreadsAsOnOne) {
    // The parser keeps the strikethrough extension's characters in a global table.
    constexpr std::string_view markdown =
        "~~struck~~ *x*\n\n| a | ~~b~~ |\n|---|---|\n| ~~c~~ | d |";
    const Document expected(markdown);
    std::vector<std::jthread> threads;
    std::atomic<int> differing = 0;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int parse = 0; parse < 200; ++parse)
                differing += Document(markdown) != expected;
        });
    }
    threads.clear();
    EXPECT_EQ(differing, 0);
}

// The nodes of one type that the library, with one of its extensions, makes of `markdown`.
int countNodes(const char* extension, std::string_view markdown, std::string_view type) {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(extension));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    int count = 0;
    cmark_iter* iterator = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iterator)) != CMARK_EVENT_DONE;)
        count += event == CMARK_EVENT_ENTER &&
                 cmark_node_get_type_string(cmark_iter_get_node(iterator)) == type;
    cmark_iter_free(iterator);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return count;
}

// The HTML that the library's plain CommonMark parser, with none of its extensions, makes of
// `markdown`.
std::string commonMarkHtml(std::string_view markdown) {
    char* html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
    std::string text(html);
    std::free(html);
    return text;
}

TEST(ChatMarkdownDocument, LeavesAnApplicationsOwnParsesOfTheLibraryAsTheyWere) {
    // An application that shows markdown of its own with the library, plain or with another of
    // its extensions, reads it as it would in a process without the chat.
    const auto struck = [] {
        return Document("~~a~~").blocks().at(0).text.runs().at(0).attributes.inlineIntents;
    };
    EXPECT_EQ(struck(), InlineIntent::strikethrough);
    // A "~" still marked after the chat's parse would close this emphasis.
    EXPECT_EQ(commonMarkHtml("~*~**"), "<p>~*~**</p>\n");
    constexpr std::string_view links = "see www.example.com, or https://example.com/a, now";
    EXPECT_EQ(countNodes("autolink", links, "link"), 2);
    EXPECT_EQ(countNodes("autolink", links, "link"), 2);
    EXPECT_EQ(countNodes("strikethrough", "~~a~~ b", "strikethrough"), 1);
    EXPECT_EQ(struck(), InlineIntent::strikethrough);
}

} // namespace
} // namespace velmor::testing
