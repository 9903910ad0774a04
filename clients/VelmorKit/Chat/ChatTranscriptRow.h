#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Markdown/MarkdownParser.h"
#include "VelmorPlatform/Variant.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// Names one row of a transcript: the item under the generation of the record that holds it.
struct ChatRowIdentity {
    std::uint64_t generation = 0;
    /// The item's id, or the decimal text of its index when it has none.
    std::string itemID;

    bool operator==(const ChatRowIdentity&) const = default;
};

struct ChatRowIdentityHash {
    std::size_t operator()(const ChatRowIdentity& identity) const;
};

/// A tool call as the transcript shows it.
struct ChatToolCard {
    std::string name;
    std::string target;
    std::optional<std::uint64_t> added;
    std::optional<std::uint64_t> removed;
    std::string callID;
    std::string input;
    ChatToolStatus status = ChatToolStatus::unspecified;

    bool operator==(const ChatToolCard&) const = default;
};

struct ChatRowKindCases {
    struct User {
        std::string markdown;
        bool operator==(const User&) const = default;
    };
    struct Assistant {
        std::string markdown;
        std::optional<std::uint64_t> turnMs;
        bool operator==(const Assistant&) const = default;
    };
    struct Tool {
        ChatToolCard card;
        bool operator==(const Tool&) const = default;
    };
    struct Tasks {
        std::vector<ChatTask> tasks;
        bool operator==(const Tasks&) const = default;
    };
    struct ChildAgent {
        ChatChildAgent childAgent;
        bool operator==(const ChildAgent&) const = default;
    };
};

struct ChatRowKind
    : Union<ChatRowKindCases, ChatRowKindCases::User, ChatRowKindCases::Assistant,
            ChatRowKindCases::Tool, ChatRowKindCases::Tasks, ChatRowKindCases::ChildAgent> {
    using Union::Union;

    /// The kind of an item's kind, one to one.
    static ChatRowKind of(const ChatItemKind& kind);
};

/// A parsed markdown, shared between the versions of a row whose text did not change.
using SharedMarkdownDocument = std::shared_ptr<const ChatMarkdownDocument>;

/// One item of a transcript, with its markdown parsed once and kept.
struct ChatTranscriptRow {
    /// Markdown up to this many UTF-8 bytes is parsed as the row is made; longer markdown waits
    /// for the parse in the background.
    static constexpr std::size_t inlineMarkdownBytes = 4096;

    ChatRowIdentity id;
    std::uint64_t itemIndex = 0;
    std::uint64_t revision = 0;
    std::string atRfc3339;
    ChatRowKind kind = ChatRowKindCases::User{};
    std::vector<ChatBlock> blocks;
    /// The parsed body of an assistant row without blocks.
    SharedMarkdownDocument document;
    /// The parsed text of each markdown block, by the block's position.
    std::map<int, SharedMarkdownDocument> blockDocuments;

    /// The longest that the rows of one change wait for the parser's turn before they leave their
    /// short markdown to the parse in the background: a quarter of a frame, since a parse of the
    /// slowest markdown on another thread takes the parser for longer than a frame.
    static constexpr std::chrono::milliseconds inlineParserWait{4};

    /// Parses the markdown that is missing and no longer than `limit` bytes. User rows are not
    /// parsed.
    void parseMarkdown(std::size_t limit);
    /// Whether `parseMarkdown(limit)` would parse anything.
    bool needsMarkdown(std::size_t limit) const;
    /// Takes over the documents of `previous` wherever the text at the same place is unchanged.
    void reuseMarkdown(const ChatTranscriptRow* previous);
    /// Whether some markdown of the row is still unparsed.
    bool needsMarkdown() const;

    /// Documents compare by what they hold.
    bool operator==(const ChatTranscriptRow& other) const;
};

/// The parser's turn for the rows that one change of a transcript makes on the main thread: asked
/// for at the first row with short markdown to parse, for `inlineParserWait` at most, and held
/// until the change is made. When it does not come in time, a parse on another thread holds the
/// parser, and the rows of the change leave their markdown to the parse in the background.
class InlineMarkdownTurn {
public:
    /// Parses what `row.parseMarkdown(ChatTranscriptRow::inlineMarkdownBytes)` would, in the turn.
    void parse(ChatTranscriptRow& row);

private:
    std::optional<std::optional<MarkdownParser::Turn>> turn_;
};

} // namespace velmor
