#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

#include "VelmorKit/Markdown/MarkdownParser.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor {
namespace {

using Kind = PresentationIntent::Kind;

bool isList(Kind kind) {
    return kind == Kind::orderedList || kind == Kind::unorderedList;
}

// Runs belong to one block while their innermost blocks are the same one.
bool continues(const PresentationIntent& run, const PresentationIntent& block) {
    if (run.empty() || block.empty())
        return run.empty() && block.empty();
    return run.innermost().identity == block.innermost().identity;
}

} // namespace

ChatMarkdownDocument::ChatMarkdownDocument(std::string_view markdown) {
    const std::optional<AttributedText> parsed = MarkdownParser::parse(markdown);
    if (!parsed || parsed->empty()) {
        if (!markdown.empty())
            blocks_.push_back({.text = AttributedText(Text::repaired(markdown))});
        return;
    }
    std::unordered_set<std::int64_t> seenListItems;
    std::size_t blockStart = 0;
    const PresentationIntent* current = &parsed->runs().front().attributes.presentationIntent;
    for (const AttributedText::Run& run : parsed->runs()) {
        const PresentationIntent& intent = run.attributes.presentationIntent;
        if (continues(intent, *current)) {
            current = &intent;
            continue;
        }
        blocks_.push_back(block(parsed->sliced(blockStart, run.begin), *current, seenListItems));
        blockStart = run.begin;
        current = &intent;
    }
    blocks_.push_back(
        block(parsed->sliced(blockStart, parsed->characters().size()), *current, seenListItems));
}

ChatMarkdownDocument::Block
ChatMarkdownDocument::block(AttributedText text, const PresentationIntent& intent,
                            std::unordered_set<std::int64_t>& seenListItems) {
    Block made{.text = std::move(text)};
    const PresentationIntent::Component* listItem = nullptr;
    const PresentationIntent::Component* list = nullptr;
    for (const PresentationIntent::Component& component : intent) {
        switch (component.kind) {
        case Kind::header:
            made.kind = BlockKind::Heading{.level = component.value};
            break;
        case Kind::codeBlock:
            made.kind = BlockKind::Code{.language = component.languageHint};
            break;
        case Kind::thematicBreak:
            made.kind = BlockKind::Rule{};
            break;
        case Kind::orderedList:
        case Kind::unorderedList:
            ++made.listDepth;
            break;
        case Kind::blockQuote:
            made.isQuoted = true;
            break;
        default:
            break;
        }
        if (component.kind == Kind::listItem && !listItem)
            listItem = &component;
        if (isList(component.kind) && !list)
            list = &component;
    }
    // Only the first block of an item shows its marker.
    if (listItem && seenListItems.insert(listItem->identity).second) {
        made.listMarker = list && list->kind == Kind::orderedList
                              ? fmt::format("{}.", listItem->value)
                              : std::string("•");
    }
    made.id = intent.empty() ? 0 : intent.innermost().identity;
    return made;
}

} // namespace velmor
