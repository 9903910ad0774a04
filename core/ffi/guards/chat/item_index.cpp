#include "ffi/guards/chat/item_index.h"

#include "ffi/guards/chat/item_validation.h"

#include <algorithm>

namespace velmor::core::ffi {

std::optional<std::uint64_t> ItemIndex::validate_items(const std::vector<ChatItem>& items) const {
    const auto bytes = measure_items(items);
    if (!bytes || !has_room_for(items) ||
        std::ranges::any_of(items, [this](const ChatItem& item) { return contradicts(item); }))
        return std::nullopt;
    return bytes;
}

std::optional<std::vector<ChatItem>> ItemIndex::accept_items(std::vector<ChatItem> items) {
    if (!validate_items(items))
        return std::nullopt;
    std::erase_if(
        items, [this](const ChatItem& item) { return item.revision <= revision_of(item.item_id); });
    for (const ChatItem& item : items)
        record_item(item);
    return items;
}

void ItemIndex::record_item(const ChatItem& item) {
    by_id_.insert_or_assign(item.item_id, Entry{item.revision, item.item_index});
    by_position_.insert_or_assign(item.item_index, item.item_id);
    if (is_task_list(item))
        transcript_ids_.erase(item.item_id);
    else
        transcript_ids_.insert(item.item_id);
}

std::uint64_t ItemIndex::revision_of(const std::string& item_id) const {
    const auto known = by_id_.find(item_id);
    return known == by_id_.end() ? 0 : known->second.revision;
}

bool ItemIndex::has_room_for(const std::vector<ChatItem>& items) const {
    const auto added = std::ranges::count_if(
        items, [this](const ChatItem& item) { return !by_id_.contains(item.item_id); });
    return by_id_.size() + static_cast<std::size_t>(added) <= max_items;
}

bool ItemIndex::covers(const ItemIndex& other) const {
    return std::ranges::all_of(other.transcript_ids_, [&](const std::string& id) {
        const Entry& theirs = other.by_id_.at(id);
        const auto ours = by_id_.find(id);
        return ours != by_id_.end() && ours->second.revision >= theirs.revision &&
               ours->second.item_index == theirs.item_index;
    });
}

std::optional<std::uint64_t> ItemIndex::oldest_position() const {
    std::optional<std::uint64_t> oldest;
    for (const std::string& id : transcript_ids_) {
        const std::uint64_t position = by_id_.at(id).item_index;
        oldest = std::min(position, oldest.value_or(position));
    }
    return oldest;
}

bool ItemIndex::contradicts(const ChatItem& item) const {
    if (const auto known = by_id_.find(item.item_id); known != by_id_.end())
        return known->second.item_index != item.item_index;
    return by_position_.contains(item.item_index);
}

} // namespace velmor::core::ffi
