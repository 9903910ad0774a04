// The reader's place in the transcript, and the scroll requests that keep it.

#include "VelmorKit/Chat/ChatViewModel.h"

#include <algorithm>
#include <cmath>

namespace velmor {

void ChatViewModel::request(ChatScrollTarget target) {
    const std::uint64_t token = scrollRequestToken_.value() + 1;
    scrollRequestToken_ = token;
    scrollRequest_ = ChatScrollRequest{target, token};
}

void ChatViewModel::requestTail() {
    isAwayFromTail_ = false;
    if (!rows_.empty())
        request(ChatScrollTargetCases::Tail{});
}

void ChatViewModel::requestItem(std::string_view itemID) {
    const auto row = std::ranges::find_if(
        rows_, [&](const Row& candidate) { return candidate.id.itemID == itemID; });
    if (row == rows_.end())
        return;
    pinnedItemIndex_ = row->itemIndex;
    isAwayFromTail_ = true;
    request(ChatScrollTargetCases::KeepPlace{row->itemIndex});
}

void ChatViewModel::pinScroll(std::uint64_t itemIndex) {
    pinnedItemIndex_ = itemIndex;
}

void ChatViewModel::readerMoved(double distanceFromTail, bool isUserScrolling) {
    if (isUserScrolling) {
        isAwayFromTail_ = distanceFromTail > tailSlack;
        return;
    }
    // The content grew or the layout changed under a reader who was following the end.
    if (!isAwayFromTail_.value() && distanceFromTail > tailSlack)
        requestTail();
}

void ChatViewModel::rememberReadingOffset(double offsetY) {
    if (!std::isfinite(offsetY))
        return;
    readingOffsetY_ = std::max(offsetY, 0.0);
}

} // namespace velmor
