// Parses the input as a chat document and as inline text. Blocks must cover the parsed text in
// order, with unique ids, and a second parse must give an equal document.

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

    const AttributedText line = InlineMarkdown::attributed(markdown);
    checkRuns(line);
    for (const AttributedText::Run& run : line.runs()) {
        require(run.attributes.presentationIntent.empty());
        require(!run.attributes.link && !run.attributes.imageURL);
    }
    return 0;
}
