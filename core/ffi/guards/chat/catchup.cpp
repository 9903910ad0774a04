#include "ffi/guards/chat/catchup.h"

#include "ffi/guards/chat/item_validation.h"

#include <algorithm>

namespace velmor::core::ffi {
namespace {

constexpr std::uint64_t max_staged_pages = 32;
constexpr std::uint64_t max_staged_items = 2000;
constexpr std::uint64_t max_staged_bytes = 4 * 1024 * 1024;

} // namespace

bool Catchup::stage_items(const ItemIndex& confirmed, std::vector<ChatItem> items) {
    const auto is_outdated = [&](const ChatItem& item) {
        return item.revision < confirmed.revision_of(item.item_id);
    };
    const auto bytes = confirmed.validate_items(items);
    if (!bytes || std::ranges::any_of(items, is_outdated))
        return false;

    staged_items_ += items.size();
    staged_bytes_ += *bytes;
    if (staged_items_ > max_staged_items || staged_bytes_ > max_staged_bytes)
        return false;

    auto kept = index_.accept_items(std::move(items));
    if (!kept)
        return false;
    for (ChatItem& item : *kept) {
        ChatItem& staged = items_[item.item_id];
        staged = std::move(item);
    }
    return true;
}

Catchup::Progress Catchup::stage_page(const ItemIndex& confirmed, std::vector<ChatItem> items,
                                      std::optional<std::uint64_t> before_item, bool has_more) {
    std::optional<std::uint64_t> page_oldest;
    for (const ChatItem& item : items) {
        if (is_task_list(item))
            continue;
        if (before_item && item.item_index >= *before_item)
            return Progress::Broken;
        page_oldest = std::min(item.item_index, page_oldest.value_or(item.item_index));
    }
    if (!stage_items(confirmed, std::move(items)))
        return Progress::Broken;
    ++staged_pages_;

    const auto confirmed_oldest = confirmed.oldest_position();
    if (!confirmed_oldest)
        return Progress::Bridged;
    if (!page_oldest)
        return Progress::Broken;
    if (*page_oldest <= *confirmed_oldest)
        return index_.covers(confirmed) ? Progress::Bridged : Progress::Broken;
    if (!has_more || staged_pages_ >= max_staged_pages)
        return Progress::Broken;
    next_before_item_ = page_oldest;
    return Progress::NeedsPage;
}

std::vector<ChatItem> Catchup::take_news(const ItemIndex& confirmed) && {
    // Rows older than the confirmed ones are left for the user to page in.
    const std::uint64_t confirmed_oldest = confirmed.oldest_position().value_or(0);
    std::vector<ChatItem> news;
    for (auto& [id, item] : items_) {
        if ((is_task_list(item) || item.item_index >= confirmed_oldest) &&
            item.revision > confirmed.revision_of(id))
            news.push_back(std::move(item));
    }
    std::ranges::sort(news, {}, &ChatItem::item_index);
    return news;
}

} // namespace velmor::core::ffi
