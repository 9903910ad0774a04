#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

#include "VelmorKit/Markdown/MarkdownParser.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <map>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

std::uint8_t bitsOf(InlineIntents intents) {
    std::uint8_t bits = 0;
    for (const InlineIntent intent : {InlineIntent::emphasized, InlineIntent::stronglyEmphasized,
                                      InlineIntent::code, InlineIntent::strikethrough})
        if (intents.contains(intent))
            bits |= static_cast<std::uint8_t>(intent);
    return bits;
}

} // namespace

// Packs the blocks of one parse as they are cut, each enclosing block, style and address once,
// numbered in the order they are first met, so that equal blocks are packed alike.
class ChatMarkdownDocument::Packer {
public:
    explicit Packer(ChatMarkdownDocument& document) : document_(document) {}

    /// Adds the block of `runs`, which share `intent`.
    void add(std::span<const AttributedText::Run> runs, const PresentationIntent& intent) {
        for (const AttributedText::Run& run : runs)
            document_.spans_.push_back(
                {.end = static_cast<Index>(run.end), .style = style(run.attributes)});
        document_.blocks_.push_back({.spanEnd = static_cast<Index>(document_.spans_.size()),
                                     .innermost = enclosing(intent),
                                     .showsMarker = showsMarker(intent)});
    }

    void finish() {
        document_.blocks_.shrink_to_fit();
        document_.spans_.shrink_to_fit();
        document_.styles_.shrink_to_fit();
        document_.enclosing_.shrink_to_fit();
        document_.strings_.shrink_to_fit();
    }

private:
    // Only the first block of an item shows its marker.
    bool showsMarker(const PresentationIntent& intent) {
        for (const PresentationIntent::Component& component : intent)
            if (component.kind == Kind::listItem)
                return seenListItems_.insert(component.identity).second;
        return false;
    }

    Index enclosing(const PresentationIntent& intent) {
        Index innermost = none;
        Index inner = none;
        for (const PresentationIntent::Component& component : intent) {
            const auto [known, added] = indices_.try_emplace(
                component.identity, static_cast<Index>(document_.enclosing_.size()));
            if (inner != none)
                document_.enclosing_[inner].enclosing = known->second;
            else
                innermost = known->second;
            // The blocks around a known one are known with it.
            if (!added)
                break;
            document_.enclosing_.push_back(
                {.identity = component.identity,
                 .languageHint = component.languageHint ? string(*component.languageHint) : none,
                 .value = static_cast<std::int32_t>(component.value),
                 .kind = component.kind});
            inner = known->second;
        }
        return innermost;
    }

    Index style(const TextAttributes& attributes) {
        const Style style{.link = attributes.link ? string(*attributes.link) : none,
                          .imageURL = attributes.imageURL ? string(*attributes.imageURL) : none,
                          .inlineIntents = attributes.inlineIntents};
        const auto [found, added] =
            styles_.try_emplace(std::tuple(style.link, style.imageURL, bitsOf(style.inlineIntents)),
                                static_cast<Index>(document_.styles_.size()));
        if (added)
            document_.styles_.push_back(style);
        return found->second;
    }

    Index string(const std::string& text) {
        const auto [found, added] =
            strings_.try_emplace(text, static_cast<Index>(document_.strings_.size()));
        if (added)
            document_.strings_.push_back(text);
        return found->second;
    }

    ChatMarkdownDocument& document_;
    std::unordered_set<std::int64_t> seenListItems_;
    std::unordered_map<std::int64_t, Index> indices_;
    std::map<std::tuple<Index, Index, std::uint8_t>, Index> styles_;
    std::unordered_map<std::string, Index> strings_;
};

ChatMarkdownDocument::ChatMarkdownDocument(std::string_view markdown) {
    markdown = markdown.substr(0, largestMarkdown);
    std::optional<AttributedText> parsed = MarkdownParser::parse(markdown);
    Packer packer(*this);
    if (!parsed || parsed->empty()) {
        if (!markdown.empty()) {
            const AttributedText text(Text::repaired(markdown));
            characters_ = text.characters();
            packer.add(text.runs(), {});
        }
        packer.finish();
        return;
    }
    const std::vector<AttributedText::Run>& runs = parsed->runs();
    std::size_t blockStart = 0;
    for (std::size_t run = 1; run < runs.size(); ++run) {
        const PresentationIntent& block = runs[blockStart].attributes.presentationIntent;
        if (continues(runs[run].attributes.presentationIntent, block))
            continue;
        packer.add(std::span(runs).subspan(blockStart, run - blockStart), block);
        blockStart = run;
    }
    packer.add(std::span(runs).subspan(blockStart), runs[blockStart].attributes.presentationIntent);
    packer.finish();
    characters_ = parsed->characters();
}

std::size_t ChatMarkdownDocument::Blocks::size() const {
    return document_->blocks_.size();
}

ChatMarkdownDocument::Block ChatMarkdownDocument::Blocks::operator[](std::size_t index) const {
    return document_->block(index);
}

ChatMarkdownDocument::Block ChatMarkdownDocument::Blocks::at(std::size_t index) const {
    if (index >= size())
        throw std::out_of_range("no markdown block at that index");
    return document_->block(index);
}

ChatMarkdownDocument::Block ChatMarkdownDocument::block(std::size_t index) const {
    const Packed& packed = blocks_[index];
    const Index firstSpan = index == 0 ? 0 : blocks_[index - 1].spanEnd;
    std::size_t begin = firstSpan == 0 ? 0 : spans_[firstSpan - 1].end;
    const PresentationIntent around = intent(packed.innermost);
    Block made;
    for (Index span = firstSpan; span < packed.spanEnd; ++span) {
        const Style& style = styles_[spans_[span].style];
        made.text.append(std::string_view(characters_).substr(begin, spans_[span].end - begin),
                         {.inlineIntents = style.inlineIntents,
                          .link = stringAt(style.link),
                          .imageURL = stringAt(style.imageURL),
                          .presentationIntent = around});
        begin = spans_[span].end;
    }
    classify(made, packed.innermost, packed.showsMarker);
    return made;
}

void ChatMarkdownDocument::classify(Block& block, Index innermost, bool showsMarker) const {
    const Enclosing* listItem = nullptr;
    const Enclosing* list = nullptr;
    for (Index at = innermost; at != none; at = enclosing_[at].enclosing) {
        const Enclosing& component = enclosing_[at];
        switch (component.kind) {
        case Kind::header:
            block.kind = BlockKind::Heading{.level = component.value};
            break;
        case Kind::codeBlock:
            block.kind =
                BlockKind::Code{.language = component.languageHint == none
                                                ? std::nullopt
                                                : std::optional(strings_[component.languageHint])};
            break;
        case Kind::thematicBreak:
            block.kind = BlockKind::Rule{};
            break;
        case Kind::orderedList:
        case Kind::unorderedList:
            ++block.listDepth;
            break;
        case Kind::blockQuote:
            block.isQuoted = true;
            break;
        default:
            break;
        }
        if (component.kind == Kind::listItem && !listItem)
            listItem = &component;
        if (isList(component.kind) && !list)
            list = &component;
    }
    if (listItem && showsMarker) {
        block.listMarker = list && list->kind == Kind::orderedList
                               ? fmt::format("{}.", listItem->value)
                               : std::string("•");
    }
    block.id = innermost == none ? 0 : enclosing_[innermost].identity;
}

PresentationIntent ChatMarkdownDocument::intent(Index innermost) const {
    std::vector<Index> chain;
    for (Index at = innermost; at != none; at = enclosing_[at].enclosing)
        chain.push_back(at);
    PresentationIntent made;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        const Enclosing& component = enclosing_[*at];
        made = made.nested({.kind = component.kind,
                            .identity = component.identity,
                            .value = component.value,
                            .languageHint = component.languageHint == none
                                                ? std::nullopt
                                                : std::optional(strings_[component.languageHint])});
    }
    return made;
}

std::optional<std::string> ChatMarkdownDocument::stringAt(Index string) const {
    return string == none ? std::nullopt : std::optional(strings_[string]);
}

} // namespace velmor
