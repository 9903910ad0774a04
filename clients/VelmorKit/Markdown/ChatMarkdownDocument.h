#pragma once

#include "VelmorKit/Markdown/AttributedText.h"
#include "VelmorPlatform/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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
class ChatMarkdownDocument {
public:
    using BlockKind = ChatMarkdownBlockKind;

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

    /// Parses `markdown`. A markdown that the parser refuses, or that parses to no characters
    /// (white space alone), becomes one paragraph of the text as written; an empty one has no
    /// blocks.
    explicit ChatMarkdownDocument(std::string_view markdown);

    const std::vector<Block>& blocks() const { return blocks_; }

    bool operator==(const ChatMarkdownDocument&) const = default;

private:
    static Block block(AttributedText text, const PresentationIntent& intent,
                       std::unordered_set<std::int64_t>& seenListItems);

    std::vector<Block> blocks_;
};

} // namespace velmor
