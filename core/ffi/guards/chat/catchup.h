#pragma once

#include "ffi/guards/chat/item_index.h"
#include "ffi/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmor::core::ffi {

/// Holds back what arrives after a reconnect, newest page first, until it reaches the rows that
/// the user already sees. The view thus never shows a transcript with a hole in it.
///
/// Every call takes the index of those rows, which must not change while the catch-up lasts.
class Catchup {
public:
    enum class Progress : std::uint8_t {
        /// The page before `next_before_item` is needed.
        NeedsPage,
        /// The staged items reach back over every confirmed row.
        Bridged,
        /// They never will, or they broke a rule or a budget.
        Broken,
    };

    explicit Catchup(ChatState state) : state(std::move(state)) {}

    /// Stages the items of a tail event. Returns false if they break the catch-up.
    bool stage_items(const ItemIndex& confirmed, std::vector<ChatItem> items);

    /// Stages the newest page, or the one that was asked for as lying before `before_item`.
    Progress stage_page(const ItemIndex& confirmed, std::vector<ChatItem> items,
                        std::optional<std::uint64_t> before_item, bool has_more);

    /// Hands out, by position, the staged items that add to or revise the confirmed rows.
    std::vector<ChatItem> take_news(const ItemIndex& confirmed) &&;

    std::optional<std::uint64_t> next_before_item() const { return next_before_item_; }

    /// The state that the catch-up continues.
    ChatState state;

private:
    std::optional<std::uint64_t> next_before_item_;
    ItemIndex index_;
    std::unordered_map<std::string, ChatItem> items_;
    std::uint64_t staged_pages_ = 0;
    std::uint64_t staged_items_ = 0;
    std::uint64_t staged_bytes_ = 0;
};

} // namespace velmor::core::ffi
