#include "ffi/guards/chat/item_validation.h"

#include "ffi/conversion.h"
#include "ffi/guards/checks.h"
#include "wire/codec.h"

#include <algorithm>
#include <variant>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_items = 256;
constexpr std::size_t max_blocks = 129;
constexpr std::size_t max_tasks = 128;
constexpr std::size_t max_id_bytes = 1024;
constexpr std::size_t max_time_bytes = 512;
constexpr std::size_t max_body_bytes = 32'768;
constexpr std::size_t max_tool_text_bytes = 16'384;
constexpr std::size_t max_task_subject_bytes = 256;
constexpr std::size_t max_task_note_bytes = 128;
constexpr std::size_t max_mime_type_bytes = 512;
constexpr std::uint64_t max_item_bytes = 98'304;
constexpr std::uint64_t max_list_bytes = 122'880;
constexpr std::uint64_t item_framing_bytes = 8;

bool valid_id(std::string_view id) {
    return is_identifier(id, max_id_bytes);
}

bool valid_task(const ChatTask& task) {
    const auto valid_note = [](const std::optional<std::string>& note) {
        return !note || note->size() <= max_task_note_bytes;
    };
    return task.status != ChatTaskStatus::Unspecified && valid_id(task.task_id) &&
           task.subject.size() <= max_task_subject_bytes && valid_note(task.active_form) &&
           valid_note(task.owner);
}

/// Judges each kind of item and of block.
struct ValidKind {
    bool operator()(const ChatItemKind::User& kind) const {
        return kind.user.text.size() <= max_body_bytes;
    }

    bool operator()(const ChatItemKind::Assistant& kind) const {
        return kind.assistant.markdown.size() <= max_body_bytes;
    }

    bool operator()(const ChatItemKind::Tool& kind) const {
        const ChatTool& tool = kind.tool;
        return tool.status != ChatToolStatus::Unspecified && valid_id(tool.name) &&
               valid_id(tool.call_id) && tool.target.size() <= max_tool_text_bytes &&
               tool.input.size() <= max_tool_text_bytes;
    }

    bool operator()(const ChatItemKind::Tasks& kind) const {
        const std::vector<ChatTask>& tasks = kind.tasks.tasks;
        return tasks.size() <= max_tasks && std::ranges::all_of(tasks, valid_task) &&
               all_distinct(tasks, &ChatTask::task_id);
    }

    bool operator()(const ChatItemKind::ChildAgent& kind) const {
        const ChatChildAgent& child = kind.child_agent;
        return valid_id(child.parent_session_id) && valid_id(child.child_session_id) &&
               valid_id(child.call_id);
    }

    bool operator()(const ChatBlockKind::Text& kind) const {
        return kind.text.size() <= max_body_bytes;
    }

    bool operator()(const ChatBlockKind::Markdown& kind) const {
        return kind.markdown.size() <= max_body_bytes;
    }

    bool operator()(const ChatBlockKind::Diff& kind) const {
        return kind.diff.size() <= max_body_bytes;
    }

    bool operator()(const ChatBlockKind::ToolReference& kind) const {
        return valid_id(kind.item_id);
    }

    bool operator()(const ChatBlockKind::Asset& kind) const {
        const ChatAsset& asset = kind.asset;
        if (asset.availability == AssetAvailability::Available)
            return valid_asset(asset);
        // A placeholder may describe the asset, but must offer nothing to read it by.
        return asset.availability != AssetAvailability::Unspecified && asset.asset_id.empty() &&
               asset.size == 0 && asset.sha256.empty() &&
               asset.name.size() <= max_asset_name_bytes &&
               asset.mime_type.size() <= max_mime_type_bytes;
    }
};

bool valid_block(const ChatBlock& block) {
    return block.kind && std::visit(ValidKind{}, *block.kind);
}

bool valid_item(const ChatItem& item) {
    return is_filled(item.item_id, max_id_bytes) && item.revision != 0 &&
           item.at.size() <= max_time_bytes && item.kind && std::visit(ValidKind{}, *item.kind) &&
           item.blocks.size() <= max_blocks && std::ranges::all_of(item.blocks, valid_block);
}

} // namespace

std::optional<std::uint64_t> measure_items(const std::vector<ChatItem>& items) {
    if (items.size() > max_items || !all_distinct(items, &ChatItem::item_id) ||
        !all_distinct<std::uint64_t>(items, &ChatItem::item_index))
        return std::nullopt;

    std::uint64_t total = 0;
    for (const ChatItem& item : items) {
        if (!valid_item(item))
            return std::nullopt;
        // The encoding holds every text of the item, so this bounds their sum as well.
        const std::uint64_t length = wire::encoded_length(to_wire(item));
        total += length + item_framing_bytes;
        if (length > max_item_bytes || total > max_list_bytes)
            return std::nullopt;
    }
    return total;
}

} // namespace velmor::core::ffi
