#include "VelmorKit/Chat/ChatTranscriptRow.h"

#include <functional>

namespace velmor {
namespace {

const std::string* markdownOf(const ChatBlock& block) {
    if (!block.kind)
        return nullptr;
    const auto* markdown = std::get_if<ChatBlockKind::Markdown>(&*block.kind);
    return markdown ? &markdown->markdown : nullptr;
}

const ChatRowKindCases::Assistant* assistantOf(const ChatRowKind& kind) {
    return std::get_if<ChatRowKindCases::Assistant>(&kind);
}

bool sameDocument(const SharedMarkdownDocument& a, const SharedMarkdownDocument& b) {
    return a == b || (a && b && *a == *b);
}

SharedMarkdownDocument parsed(const std::string& markdown) {
    return std::make_shared<const ChatMarkdownDocument>(markdown);
}

} // namespace

std::size_t ChatRowIdentityHash::operator()(const ChatRowIdentity& identity) const {
    const std::size_t text = std::hash<std::string>{}(identity.itemID);
    return text ^ (std::hash<std::uint64_t>{}(identity.generation) + 0x9e3779b97f4a7c15 +
                   (text << 6) + (text >> 2));
}

ChatRowKind ChatRowKind::of(const ChatItemKind& kind) {
    return match(
        kind,
        [](const ChatItemKind::User& user) -> ChatRowKind {
            return ChatRowKindCases::User{user.user.text};
        },
        [](const ChatItemKind::Assistant& assistant) -> ChatRowKind {
            return ChatRowKindCases::Assistant{assistant.assistant.markdown,
                                               assistant.assistant.turnMs};
        },
        [](const ChatItemKind::Tool& tool) -> ChatRowKind {
            const ChatTool& call = tool.tool;
            return ChatRowKindCases::Tool{{call.name, call.target, call.added, call.removed,
                                           call.callId, call.input, call.status}};
        },
        [](const ChatItemKind::Tasks& tasks) -> ChatRowKind {
            return ChatRowKindCases::Tasks{tasks.tasks.tasks};
        },
        [](const ChatItemKind::ChildAgent& child) -> ChatRowKind {
            return ChatRowKindCases::ChildAgent{child.childAgent};
        });
}

void ChatTranscriptRow::parseMarkdown(std::size_t limit) {
    if (blocks.empty()) {
        const auto* assistant = assistantOf(kind);
        if (assistant && !document && assistant->markdown.size() <= limit)
            document = parsed(assistant->markdown);
        return;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string* markdown = markdownOf(blocks[i]);
        if (markdown && !blockDocuments.contains(int(i)) && markdown->size() <= limit)
            blockDocuments.emplace(int(i), parsed(*markdown));
    }
}

bool ChatTranscriptRow::needsMarkdown(std::size_t limit) const {
    if (blocks.empty()) {
        const auto* assistant = assistantOf(kind);
        return assistant && !document && assistant->markdown.size() <= limit;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string* markdown = markdownOf(blocks[i]);
        if (markdown && !blockDocuments.contains(int(i)) && markdown->size() <= limit)
            return true;
    }
    return false;
}

void ChatTranscriptRow::reuseMarkdown(const ChatTranscriptRow* previous) {
    if (!previous)
        return;
    if (blocks.empty()) {
        const auto* mine = assistantOf(kind);
        const auto* theirs = assistantOf(previous->kind);
        if (previous->blocks.empty() && mine && theirs && mine->markdown == theirs->markdown)
            document = previous->document;
        return;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string* markdown = markdownOf(blocks[i]);
        if (!markdown || i >= previous->blocks.size())
            continue;
        const std::string* before = markdownOf(previous->blocks[i]);
        if (!before || *before != *markdown)
            continue;
        if (const auto kept = previous->blockDocuments.find(int(i));
            kept != previous->blockDocuments.end())
            blockDocuments[int(i)] = kept->second;
        else
            blockDocuments.erase(int(i));
    }
}

bool ChatTranscriptRow::needsMarkdown() const {
    if (blocks.empty())
        return assistantOf(kind) && !document;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (markdownOf(blocks[i]) && !blockDocuments.contains(int(i)))
            return true;
    }
    return false;
}

bool ChatTranscriptRow::operator==(const ChatTranscriptRow& other) const {
    if (!(id == other.id && itemIndex == other.itemIndex && revision == other.revision &&
          atRfc3339 == other.atRfc3339 && kind == other.kind && blocks == other.blocks &&
          sameDocument(document, other.document) &&
          blockDocuments.size() == other.blockDocuments.size()))
        return false;
    auto theirs = other.blockDocuments.begin();
    for (const auto& [position, document] : blockDocuments) {
        if (position != theirs->first || !sameDocument(document, theirs->second))
            return false;
        ++theirs;
    }
    return true;
}

void InlineMarkdownTurn::parse(ChatTranscriptRow& row) {
    constexpr std::size_t limit = ChatTranscriptRow::inlineMarkdownBytes;
    if (!row.needsMarkdown(limit))
        return;
    if (!turn_)
        turn_.emplace(MarkdownParser::Turn::within(ChatTranscriptRow::inlineParserWait));
    if (*turn_)
        row.parseMarkdown(limit);
}

} // namespace velmor
