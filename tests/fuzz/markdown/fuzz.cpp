// Parses the input as a chat document and as inline text. Blocks must cover the parsed text in
// order, with unique ids, and a second parse must give an equal document. Against the document of
// the input without its last byte, as a message being written was a moment before, the blocks that
// the two share must be equal, and those that the comparison finds alike must read alike.

#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Markdown/InlineMarkdown.h"
#include "VelmorKit/Markdown/MarkdownParser.h"
#include "VelmorPlatform/Text.h"

#include <cstdlib>
#include <set>

using namespace velmor;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkRuns(const AttributedText& text) {
    std::size_t end = 0;
    const TextAttributes* previous = nullptr;
    for (const AttributedText::Run& run : text.runs()) {
        require(run.begin == end && run.begin < run.end);
        require(!previous || *previous != run.attributes);
        require(!run.attributes.link || MarkdownParser::opens(*run.attributes.link));
        end = run.end;
        previous = &run.attributes;
    }
    require(end == text.characters().size());
    require(Text::isValidUtf8(text.characters()));
}

// Equal but for the identities that the parser gave the blocks.
bool readAlike(const ChatMarkdownDocument::Block& one, const ChatMarkdownDocument::Block& other) {
    if (one.kind != other.kind || one.listDepth != other.listDepth ||
        one.listMarker != other.listMarker || one.isQuoted != other.isQuoted ||
        one.plainText() != other.plainText() || one.text.runs().size() != other.text.runs().size())
        return false;
    for (std::size_t at = 0; at < one.text.runs().size(); ++at) {
        const AttributedText::Run& mine = one.text.runs()[at];
        const AttributedText::Run& theirs = other.text.runs()[at];
        if (mine.begin != theirs.begin || mine.end != theirs.end ||
            mine.attributes.inlineIntents != theirs.attributes.inlineIntents ||
            mine.attributes.link != theirs.attributes.link ||
            mine.attributes.imageURL != theirs.attributes.imageURL)
            return false;
    }
    return true;
}

void checkComparison(const ChatMarkdownDocument& before, const ChatMarkdownDocument& after) {
    const auto blocks = before.blocks();
    const auto others = after.blocks();
    const std::size_t shared = before.sharedBlocks(after);
    require(shared <= blocks.size() && shared <= others.size());
    ChatMarkdownDocument::Comparison comparison(before, after);
    for (std::size_t at = 0; at < shared; ++at) {
        require(blocks[at] == others[at]);
        require(comparison.alike(at, at));
    }
    // Each block against those around its place, where a revision's blocks may move to.
    for (std::size_t at = 0; at < blocks.size(); ++at) {
        for (std::size_t other = at > 0 ? at - 1 : 0; other <= at + 1 && other < others.size();
             ++other) {
            // It may tell apart blocks that read alike, in enclosing blocks that show nothing.
            require(!comparison.alike(at, other) || readAlike(blocks[at], others[other]));
            require(before.blockId(at) == blocks[at].id);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view markdown(reinterpret_cast<const char*>(data), size);

    const std::optional<AttributedText> parsed = MarkdownParser::parse(markdown);
    if (parsed)
        checkRuns(*parsed);
    const ChatMarkdownDocument document(markdown);
    require(document.blocks().empty() == markdown.empty());
    std::string covered;
    std::set<std::int64_t> ids;
    for (const ChatMarkdownDocument::Block& block : document.blocks()) {
        require(!block.text.empty());
        require(ids.insert(block.id).second);
        checkRuns(block.text);
        covered += block.plainText();
    }
    const bool raw = !parsed || parsed->empty();
    require(covered == (raw ? Text::repaired(markdown) : parsed->characters()));
    require(ChatMarkdownDocument(markdown) == document);
    if (!markdown.empty())
        checkComparison(ChatMarkdownDocument(markdown.substr(0, markdown.size() - 1)), document);
    checkComparison(document, document);

    const AttributedText line = InlineMarkdown::attributed(markdown);
    checkRuns(line);
    for (const AttributedText::Run& run : line.runs()) {
        require(run.attributes.presentationIntent.empty());
        require(!run.attributes.link && !run.attributes.imageURL);
    }
    return 0;
}
