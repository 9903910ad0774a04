#pragma once

#include "ffi/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmor::core::ffi {

/// Remembers the position and latest revision of chat items, without their contents. An item keeps
/// its position for good. Taking items in costs the same however many the index holds.
class ItemIndex {
public:
    static constexpr std::size_t max_items = 8192;

    /// Gives the measured bytes of `items`, or nothing if they are malformed, contradict a known
    /// position or would overfill the index.
    std::optional<std::uint64_t> validate_items(const std::vector<ChatItem>& items) const;

    /// Records those of `items` that are news and gives them, in order. Gives nothing, and records
    /// nothing, if the list is not valid.
    std::optional<std::vector<ChatItem>> accept_items(std::vector<ChatItem> items);

    /// Records `item` unchecked.
    void record_item(const ChatItem& item);

    /// The latest recorded revision of the item, or 0 if it is unknown.
    std::uint64_t revision_of(const std::string& item_id) const;

    /// Whether the index stays within its bound when it learns of all of `items`.
    bool has_room_for(const std::vector<ChatItem>& items) const;

    /// Whether this index holds every transcript item of `other`, in place and at least as recent.
    bool covers(const ItemIndex& other) const;

    /// The position of the first transcript item, if there is one.
    std::optional<std::uint64_t> oldest_position() const;

private:
    struct Entry {
        std::uint64_t revision;
        std::uint64_t item_index;
    };

    bool contradicts(const ChatItem& item) const;

    std::unordered_map<std::string, Entry> by_id_;
    std::unordered_map<std::uint64_t, std::string> by_position_;
    /// The items whose latest revision is not a task list.
    std::unordered_set<std::string> transcript_ids_;
};

} // namespace velmor::core::ffi
