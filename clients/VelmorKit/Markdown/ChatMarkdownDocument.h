#pragma once

#include "VelmorKit/Markdown/AttributedText.h"
#include "VelmorPlatform/Variant.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct ChatMarkdownBlockKindCases {
    struct Heading {
        std::int64_t level = 1;
        bool operator==(const Heading&) const = default;
    };
    struct Code {
        /// The word after the opening fence.
        std::optional<std::string> language;
        bool operator==(const Code&) const = default;
    };
    /// Prose, list-item text, a table cell, raw HTML.
    struct Paragraph {
        bool operator==(const Paragraph&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };
};

struct ChatMarkdownBlockKind
    : Union<ChatMarkdownBlockKindCases, ChatMarkdownBlockKindCases::Heading,
            ChatMarkdownBlockKindCases::Code, ChatMarkdownBlockKindCases::Paragraph,
            ChatMarkdownBlockKindCases::Rule> {
    using Union::Union;
};

/// One markdown text of the chat as a flat list of blocks: paragraphs, headings, code blocks and
/// rules, each with the lists and quotes around it. A plain value, built on any thread.
///
/// A transcript keeps a document for as long as its row lives, and a table cell or a short
/// paragraph is a block of two or three characters, so the document keeps its blocks packed: the
/// characters once, a few bytes a block and a run, each enclosing block and each style once. A
/// `Block` is made from them when it is read. Under 30 bytes a character are kept for any text,
/// and a few for prose.
class ChatMarkdownDocument {
public:
    using BlockKind = ChatMarkdownBlockKind;

    /// Only this much of a longer markdown is read: the packed blocks count in 32 bits.
    static constexpr std::size_t largestMarkdown = std::size_t{1} << 30;

    struct Block {
        /// The identity of the innermost block around the text, unique within the document; 0 for
        /// the paragraph of a markdown that is refused or parses to nothing.
        std::int64_t id = 0;
        BlockKind kind = BlockKind::Paragraph{};
        /// The block's stretch of the parsed text, with all its attributes.
        AttributedText text;
        /// How many lists enclose the block.
        std::int64_t listDepth = 0;
        /// "3." or "•" on the first block of a list item; absent on every other block.
        std::optional<std::string> listMarker;
        bool isQuoted = false;

        const std::string& plainText() const { return text.characters(); }

        bool operator==(const Block&) const = default;
    };

    /// The blocks in document order, each made when it is read. Hold a `Block` by value: a
    /// reference into one that a read returned ends with that statement. The list and its
    /// iterators refer to the document alone, so they stay valid while it lives.
    class Blocks {
    public:
        class Iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Block;
            using difference_type = std::ptrdiff_t;

            Iterator() = default;
            Block operator*() const { return document_->block(index_); }
            Iterator& operator++() {
                ++index_;
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++index_;
                return before;
            }
            bool operator==(const Iterator& other) const { return index_ == other.index_; }

        private:
            friend class Blocks;
            Iterator(const ChatMarkdownDocument* document, std::size_t index)
                : document_(document), index_(index) {}
            const ChatMarkdownDocument* document_ = nullptr;
            std::size_t index_ = 0;
        };

        std::size_t size() const;
        bool empty() const { return size() == 0; }
        /// The block at `index`, which must be below `size()`.
        Block operator[](std::size_t index) const;
        /// The same, but throws `std::out_of_range` for an index past the end.
        Block at(std::size_t index) const;
        Block front() const { return (*this)[0]; }
        Block back() const { return (*this)[size() - 1]; }
        Iterator begin() const { return {document_, 0}; }
        Iterator end() const { return {document_, size()}; }

    private:
        friend class ChatMarkdownDocument;
        explicit Blocks(const ChatMarkdownDocument& document) : document_(&document) {}
        const ChatMarkdownDocument* document_;
    };

    /// Parses `markdown`. A markdown that the parser refuses, or that parses to no characters
    /// (white space alone), becomes one paragraph of the text as written; an empty one has no
    /// blocks.
    explicit ChatMarkdownDocument(std::string_view markdown);

    /// Valid while the document lives and is not assigned to.
    Blocks blocks() const { return Blocks(*this); }

    /// Documents of equal blocks are packed alike, so this compares the blocks.
    bool operator==(const ChatMarkdownDocument&) const = default;

    /// The id of the block at `index`, which must be below `blocks().size()`, without making it.
    std::int64_t blockId(std::size_t index) const;

    /// How many blocks this document and `other` begin with that are packed alike, and so equal
    /// in every field, their ids too: those that an unchanged start of the markdown parses to,
    /// whatever follows it. Found without making the blocks, in about the time of comparing what
    /// they hold byte by byte.
    std::size_t sharedBlocks(const ChatMarkdownDocument& other) const;

private:
    using Index = std::uint32_t;
    static constexpr Index none = ~Index{0};

public:
    /// Compares the blocks of two documents as they read: kind, lists, quote, marker, characters
    /// and inline attributes. The identities that the parser gave the blocks, the ids among them,
    /// are left out, so a block reads alike where the blocks before it changed in number. Each
    /// enclosing block, style and address is compared once however many blocks share it, so that
    /// comparing every block of two documents costs about what they hold. Both documents must
    /// outlive the comparison and stay unchanged.
    class Comparison {
    public:
        Comparison(const ChatMarkdownDocument& first, const ChatMarkdownDocument& second);

        /// Whether the first's block at `firstIndex` reads as the second's at `secondIndex`.
        bool alike(std::size_t firstIndex, std::size_t secondIndex);

    private:
        bool alikeStrings(Index first, Index second);
        bool alikeStyles(Index first, Index second);
        bool alikeEnclosing(Index first, Index second);

        const ChatMarkdownDocument& first_;
        const ChatMarkdownDocument& second_;
        /// For each string, style and enclosing block of the first, one of the second's found
        /// alike, or `none`.
        std::vector<Index> strings_;
        std::vector<Index> styles_;
        std::vector<Index> enclosing_;
    };

private:
    /// An enclosing block, as `PresentationIntent::Component` with the block around it. A text
    /// nested as deep as it is long keeps one of these for each of its characters.
    struct Enclosing {
        std::int64_t identity = 0;
        Index enclosing = none;
        /// Into `strings_`.
        Index languageHint = none;
        /// A header's level, or a list item's ordinal: a list starts at a number of nine digits
        /// at most and counts one up for each item, which takes three characters or more.
        std::int32_t value = 0;
        PresentationIntent::Kind kind = PresentationIntent::Kind::paragraph;
        /// Held at zero, so that equal enclosing blocks are equal bytes.
        std::array<std::uint8_t, 3> unused{};
        bool operator==(const Enclosing&) const = default;
    };
    /// Inline attributes, the presentation intent aside; the addresses index `strings_`.
    struct Style {
        Index link = none;
        Index imageURL = none;
        InlineIntents inlineIntents;
        bool operator==(const Style&) const = default;
    };
    struct Span {
        /// Where the run's characters end.
        Index end = 0;
        Index style = 0;
        bool operator==(const Span&) const = default;
    };
    struct Packed {
        /// Past the block's last span.
        Index spanEnd = 0;
        /// The innermost enclosing block, or `none`.
        Index innermost = none;
        bool showsMarker = false;
        /// Held at zero, so that equal blocks are equal bytes.
        std::array<std::uint8_t, 3> unused{};
        bool operator==(const Packed&) const = default;
    };
    class Packer;

    Block block(std::size_t index) const;
    /// The block's kind, lists, quote and marker, from the blocks around it.
    void classify(Block& block, Index innermost, bool showsMarker) const;
    PresentationIntent intent(Index innermost) const;
    /// The string at `string` of `strings_`; none for `none`.
    std::optional<std::string> stringAt(Index string) const;

    std::string characters_;
    std::vector<Packed> blocks_;
    std::vector<Span> spans_;
    std::vector<Style> styles_;
    std::vector<Enclosing> enclosing_;
    std::vector<std::string> strings_;
};

} // namespace velmor
