#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

#include "VelmorKit/Markdown/MarkdownParser.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace velmor {
namespace {

using Kind = PresentationIntent::Kind;

bool isList(Kind kind) {
    return kind == Kind::orderedList || kind == Kind::unorderedList;
}

/// How many elements `mine` and `theirs` begin with that are equal, most of them compared as the
/// bytes of a chunk at a time: equal elements of these types are equal bytes.
template <class Element>
std::size_t equalStart(std::span<const Element> mine, std::span<const Element> theirs) {
    static_assert(std::has_unique_object_representations_v<Element>);
    constexpr std::size_t chunk = std::max<std::size_t>(1, 512 / sizeof(Element));
    const std::size_t shorter = std::min(mine.size(), theirs.size());
    std::size_t same = 0;
    while (same + chunk <= shorter &&
           std::memcmp(&mine[same], &theirs[same], chunk * sizeof(Element)) == 0)
        same += chunk;
    while (same < shorter && mine[same] == theirs[same])
        ++same;
    return same;
}

/// How many elements `mine` and `theirs` begin with that are equal, and for which `holds` too.
template <class Element, class Holds>
std::size_t equalStart(const std::vector<Element>& mine, const std::vector<Element>& theirs,
                       Holds holds) {
    const std::size_t shorter = std::min(mine.size(), theirs.size());
    std::size_t same = 0;
    while (same < shorter && mine[same] == theirs[same] && holds(mine[same]))
        ++same;
    return same;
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

std::int64_t ChatMarkdownDocument::blockId(std::size_t index) const {
    const Index innermost = blocks_[index].innermost;
    return innermost == none ? 0 : enclosing_[innermost].identity;
}

std::size_t ChatMarkdownDocument::sharedBlocks(const ChatMarkdownDocument& other) const {
    // The packer numbers styles, enclosing blocks and strings in the order that the blocks first
    // use them, so the blocks that two documents share use the starts of those tables alone. Each
    // table is compared once, as far as it is equal in both, in a pass that does nothing else. The
    // shared blocks are then the first ones whose own fields, spans, characters, styles and
    // enclosing blocks lie within what was found equal, which a few searches find.
    const std::size_t sameCharacters = equalStart<char>(characters_, other.characters_);
    const std::size_t sameSpans = equalStart<Span>(spans_, other.spans_);
    const std::size_t sameBlocks = equalStart<Packed>(blocks_, other.blocks_);
    const std::size_t sameStrings =
        equalStart(strings_, other.strings_, [](const auto&) { return true; });
    const auto namesSame = [&](Index string) { return string == none || string < sameStrings; };
    const std::size_t sameStyles = equalStart(styles_, other.styles_, [&](const Style& style) {
        return namesSame(style.link) && namesSame(style.imageURL);
    });
    // An enclosing block that names a string beyond the equal ones ends them too, and where all
    // strings are equal none does.
    std::size_t sameEnclosing = equalStart<Enclosing>(enclosing_, other.enclosing_);
    if (sameStrings < strings_.size()) {
        const auto equal = std::span(enclosing_).first(sameEnclosing);
        const auto named = std::ranges::find_if(
            equal, [&](const Enclosing& enclosing) { return !namesSame(enclosing.languageHint); });
        sameEnclosing = static_cast<std::size_t>(named - equal.begin());
    }

    // The spans of the blocks, and the characters of those spans, follow the blocks in order.
    const auto blocks = std::span(blocks_).first(sameBlocks);
    const auto spansEqual = [&](const Packed& packed) {
        return packed.spanEnd <= sameSpans &&
               (packed.spanEnd == 0 || spans_[packed.spanEnd - 1].end <= sameCharacters);
    };
    auto shared =
        static_cast<std::size_t>(std::ranges::partition_point(blocks, spansEqual) - blocks.begin());
    // Styles are numbered as the spans first use them, so the first span of a style past the
    // equal ones is the first of them that ends the blocks shared.
    const auto spans = std::span(spans_).first(shared == 0 ? 0 : blocks_[shared - 1].spanEnd);
    const auto otherStyle = sameStyles == styles_.size()
                                ? spans.end()
                                : std::ranges::find_if(spans, [&](const Span& span) {
                                      return span.style >= sameStyles;
                                  });
    if (otherStyle != spans.end()) {
        const auto spanIndex = static_cast<Index>(otherStyle - spans.begin());
        const auto before = [&](const Packed& packed) { return packed.spanEnd <= spanIndex; };
        shared = static_cast<std::size_t>(
            std::ranges::partition_point(blocks.first(shared), before) - blocks.begin());
    }
    // The enclosing blocks that a block adds come just after those before it, innermost first,
    // each enclosed by the next. So the first of them to differ came with the first block whose
    // innermost enclosing block is the first of those added with it.
    if (sameEnclosing < enclosing_.size()) {
        auto first = static_cast<Index>(sameEnclosing);
        while (first > 0 && enclosing_[first - 1].enclosing == first)
            --first;
        const auto adding = std::ranges::find(blocks.first(shared), first, &Packed::innermost);
        shared = static_cast<std::size_t>(adding - blocks.begin());
    }
    return shared;
}

ChatMarkdownDocument::Comparison::Comparison(const ChatMarkdownDocument& first,
                                             const ChatMarkdownDocument& second)
    : first_(first), second_(second) {}

namespace {

// The notes of what was found alike, made at their first use: most comparisons end at the
// characters.
template <class Index, class Entries>
std::vector<Index>& noted(std::vector<Index>& notes, const Entries& entries, Index none) {
    if (notes.empty())
        notes.assign(entries.size(), none);
    return notes;
}

} // namespace

bool ChatMarkdownDocument::Comparison::alike(std::size_t firstIndex, std::size_t secondIndex) {
    const Packed& one = first_.blocks_[firstIndex];
    const Packed& other = second_.blocks_[secondIndex];
    if (one.showsMarker != other.showsMarker)
        return false;
    const Index oneSpan = firstIndex == 0 ? 0 : first_.blocks_[firstIndex - 1].spanEnd;
    const Index otherSpan = secondIndex == 0 ? 0 : second_.blocks_[secondIndex - 1].spanEnd;
    const Index spans = one.spanEnd - oneSpan;
    if (spans != other.spanEnd - otherSpan)
        return false;
    const Index oneBegin = oneSpan == 0 ? 0 : first_.spans_[oneSpan - 1].end;
    const Index otherBegin = otherSpan == 0 ? 0 : second_.spans_[otherSpan - 1].end;
    for (Index span = 0; span < spans; ++span) {
        const Span& mine = first_.spans_[oneSpan + span];
        const Span& theirs = second_.spans_[otherSpan + span];
        if (mine.end - oneBegin != theirs.end - otherBegin ||
            !alikeStyles(mine.style, theirs.style))
            return false;
    }
    const Index length = spans == 0 ? 0 : first_.spans_[one.spanEnd - 1].end - oneBegin;
    return std::string_view(first_.characters_).substr(oneBegin, length) ==
               std::string_view(second_.characters_).substr(otherBegin, length) &&
           alikeEnclosing(one.innermost, other.innermost);
}

bool ChatMarkdownDocument::Comparison::alikeStrings(Index first, Index second) {
    if (first == none || second == none)
        return first == second;
    if (noted(strings_, first_.strings_, none)[first] == second)
        return true;
    if (first_.strings_[first] != second_.strings_[second])
        return false;
    strings_[first] = second;
    return true;
}

bool ChatMarkdownDocument::Comparison::alikeStyles(Index first, Index second) {
    if (noted(styles_, first_.styles_, none)[first] == second)
        return true;
    const Style& mine = first_.styles_[first];
    const Style& theirs = second_.styles_[second];
    if (mine.inlineIntents != theirs.inlineIntents || !alikeStrings(mine.link, theirs.link) ||
        !alikeStrings(mine.imageURL, theirs.imageURL))
        return false;
    styles_[first] = second;
    return true;
}

bool ChatMarkdownDocument::Comparison::alikeEnclosing(Index first, Index second) {
    // Up both chains to their ends or to a pair already found alike, then once more to note the
    // pairs on the way.
    noted(enclosing_, first_.enclosing_, none);
    Index mine = first;
    Index theirs = second;
    for (; mine != none && theirs != none && enclosing_[mine] != theirs;
         mine = first_.enclosing_[mine].enclosing, theirs = second_.enclosing_[theirs].enclosing) {
        const Enclosing& one = first_.enclosing_[mine];
        const Enclosing& other = second_.enclosing_[theirs];
        if (one.kind != other.kind || one.value != other.value ||
            !alikeStrings(one.languageHint, other.languageHint))
            return false;
    }
    if ((mine == none) != (theirs == none))
        return false;
    for (Index at = first, their = second; at != mine;
         at = first_.enclosing_[at].enclosing, their = second_.enclosing_[their].enclosing)
        enclosing_[at] = their;
    return true;
}

std::optional<std::string> ChatMarkdownDocument::stringAt(Index string) const {
    return string == none ? std::nullopt : std::optional(strings_[string]);
}

} // namespace velmor
