#include "VelmorKit/Chat/ChatViewModel.h"

#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {
namespace {

using Target = ChatViewModel::ChatScrollTargetCases;

bool beforeByIndex(const ChatTranscriptRow& a, const ChatTranscriptRow& b) {
    return a.itemIndex < b.itemIndex;
}

ChatRowIdentity identityOf(const ChatItem& item, std::uint64_t generation) {
    return {generation, item.itemId.empty() ? std::to_string(item.itemIndex) : item.itemId};
}

} // namespace

ChatViewModel::ChatViewModel(std::string paneId, std::uint64_t epoch, FrameSender send,
                             Scheduler& scheduler)
    : paneId_(std::move(paneId)), epoch_(epoch), send_(requireSender(std::move(send))),
      scheduler_(scheduler), projection_(paneId_, epoch_) {}

ChatViewModel::~ChatViewModel() {
    cancelMarkdown();
}

const std::vector<ChatViewModel::Row>& ChatViewModel::rows() const {
    // Reading the rows makes a binding depend on them.
    rowsVersion_.value();
    return rows_;
}

void ChatViewModel::loadNewest(std::uint32_t count) {
    scheduler_.requireOwnThread();
    ChatSubscribe request;
    try {
        request = projection_.requestPage(0, count);
    } catch (const CoreCallError&) {
        return;
    }
    sendPage(request);
}

void ChatViewModel::reloadLatest(std::uint32_t count) {
    scheduler_.requireOwnThread();
    ChatSubscribe request;
    try {
        request = projection_.requestReload(count);
    } catch (const CoreCallError&) {
        return;
    }
    sendPage(request);
}

void ChatViewModel::loadOlderPage(std::uint32_t count) {
    scheduler_.requireOwnThread();
    const std::optional<std::uint64_t> oldest = oldestHistoryIndex();
    if (!hasMoreBefore_.value() || !oldest)
        return;
    ChatSubscribe request;
    try {
        request = projection_.requestPage(*oldest, count);
    } catch (const CoreCallError&) {
        return;
    }
    sendPage(request);
}

void ChatViewModel::sendPage(const ChatSubscribe& request) {
    const UpdateGroup group;
    // The sender may free the model, which then records nothing.
    const auto alive = lifetime_.watch();
    const std::optional<std::uint64_t> sequence = send_(FrameBody(request));
    if (!alive)
        return;
    if (!sequence) {
        projection_.requestFailed();
        applyRefreshRequired();
        return;
    }
    try {
        projection_.recordRequest(*sequence, request.beforeItem);
    } catch (const CoreCallError&) {
        projection_.requestFailed();
        applyRefreshRequired();
        return;
    }
    (request.beforeItem == 0 ? isLoading_ : isLoadingHistory_) = true;
}

std::optional<std::uint64_t> ChatViewModel::oldestHistoryIndex() const {
    const auto history = std::ranges::find_if(rows_, [](const Row& row) {
        return !std::holds_alternative<ChatRowKind::Tasks>(row.kind);
    });
    if (history == rows_.end())
        return std::nullopt;
    return history->itemIndex;
}

void ChatViewModel::receive(const WireFrame& frame) {
    const UpdateGroup group;
    if (const auto* error = std::get_if<ErrorFrame>(&frame.body)) {
        if (!projection_.rejectRequest(error->inReplyTo))
            return;
        isLoading_ = false;
        isLoadingHistory_ = false;
        needsRefresh_ = true;
        historyNeedsReload_ = projection_.historyNeedsReload();
        state_ = projection_.currentState();
    } else if (const auto* catalog = std::get_if<CatalogSnapshot>(&frame.body)) {
        apply(*catalog);
    } else if (const auto* change = std::get_if<CatalogEvent>(&frame.body)) {
        if (change->snapshot)
            apply(*change->snapshot);
    } else if (const auto* snapshot = std::get_if<ChatSnapshot>(&frame.body)) {
        if (!consume(projection_.acceptSnapshot(*snapshot)))
            return;
        model_ = snapshot->model;
        contextUsedTokens_ = snapshot->contextUsedTokens;
        isLoading_ = false;
        isLoadingHistory_ = false;
    } else if (const auto* event = std::get_if<ChatEvent>(&frame.body)) {
        ChatAcceptance acceptance = projection_.acceptEvent(*event);
        // An event that resets the record retires whatever read was outstanding.
        const bool retiredRead = acceptance.kind == ChatAcceptanceKind::replace;
        if (!consume(std::move(acceptance)))
            return;
        model_ = event->model;
        contextUsedTokens_ = event->contextUsedTokens;
        if (retiredRead) {
            isLoading_ = false;
            isLoadingHistory_ = false;
        }
    }
}

bool ChatViewModel::consume(ChatAcceptance acceptance) {
    switch (acceptance.kind) {
    case ChatAcceptanceKind::ignore:
        return false;
    case ChatAcceptanceKind::resync:
        applyRefreshRequired();
        return false;
    case ChatAcceptanceKind::staging:
        state_ = projection_.currentState();
        historyNeedsReload_ = projection_.historyNeedsReload();
        if (acceptance.nextBeforeItem) {
            try {
                sendPage(projection_.requestPage(*acceptance.nextBeforeItem, catchupPageCount));
            } catch (const CoreCallError&) {
                // The catch-up stays incomplete; the user's reload recovers.
            }
        }
        return false;
    case ChatAcceptanceKind::replace:
    case ChatAcceptanceKind::merge:
        break;
    }
    const bool isReplace = acceptance.kind == ChatAcceptanceKind::replace;
    state_ = projection_.currentState();
    historyNeedsReload_ = projection_.historyNeedsReload();
    hasMoreBefore_ = acceptance.hasMoreBefore;
    if (acceptance.resetReadingPosition) {
        pinnedItemIndex_ = std::nullopt;
        isAwayFromTail_ = false;
        readingOffsetY_ = 0;
        scrollRequest_ = std::nullopt;
    }
    sessionId_ = state_.value() ? state_.value()->sessionId : std::string();
    needsRefresh_ = false;
    if (!isReplace && acceptance.items.empty()) {
        parseLargeMarkdown();
        return true;
    }

    const std::optional<std::uint64_t> oldest = oldestHistoryIndex();
    std::optional<std::pair<ChatRowIdentity, std::uint64_t>> last;
    if (!rows_.empty())
        last.emplace(rows_.back().id, rows_.back().revision);
    if (isReplace)
        cancelMarkdown();
    consumeRows(std::move(acceptance.items), isReplace);

    const std::optional<std::uint64_t> newOldest = oldestHistoryIndex();
    const bool insertedOlder = !isReplace && oldest && newOldest && *newOldest < *oldest;
    if (insertedOlder && pinnedItemIndex_.value()) {
        request(Target::KeepPlace{*pinnedItemIndex_.value()});
    } else if (!rows_.empty() && !isAwayFromTail_.value() &&
               (!last ||
                !(last->first == rows_.back().id && last->second == rows_.back().revision))) {
        request(Target::Tail{});
    }
    parseLargeMarkdown();
    return true;
}

void ChatViewModel::consumeRows(std::vector<ChatItem> items, bool isReplace) {
    std::vector<Row> news;
    // Two items of one acceptance may name one row; the later one is kept.
    RowIndices newPositions;
    bool changed = false;
    bool reorder = false;
    // The parser's turn ends with the rows made, before anyone hears of them.
    for (InlineMarkdownTurn turn; ChatItem & item : items) {
        std::optional<Row> row = makeRow(std::move(item), turn);
        if (!row)
            continue;
        if (const auto known = rowIndices_.find(row->id);
            !isReplace && known != rowIndices_.end()) {
            Row& shown = rows_[known->second];
            if (shown == *row)
                continue;
            reorder = reorder || shown.itemIndex != row->itemIndex;
            shown = std::move(*row);
            changed = true;
        } else if (const auto made = newPositions.find(row->id); made != newPositions.end()) {
            news[made->second] = std::move(*row);
        } else {
            newPositions.emplace(row->id, news.size());
            news.push_back(std::move(*row));
        }
    }

    if (isReplace) {
        std::ranges::stable_sort(news, beforeByIndex);
        if (news != rows_) {
            rows_ = std::move(news);
            rowsChanged();
        }
        rebuildRowIndices();
        return;
    }
    if (reorder) {
        // An item that changed its place is moved there, and the index follows.
        std::ranges::stable_sort(rows_, beforeByIndex);
        rebuildRowIndices();
    }
    if (!news.empty()) {
        mergeRows(std::move(news));
        changed = true;
    }
    if (changed)
        rowsChanged();
}

std::optional<ChatViewModel::Row> ChatViewModel::makeRow(ChatItem item, InlineMarkdownTurn& turn) {
    const std::optional<ChatState>& state = state_.value();
    if (!item.kind || !state)
        return std::nullopt;
    ChatRowIdentity id = identityOf(item, state->generation);
    const auto known = rowIndices_.find(id);
    const Row* existing = known == rowIndices_.end() ? nullptr : &rows_[known->second];
    ChatRowKind kind = ChatRowKind::of(*item.kind);
    if (existing && existing->revision == item.revision && existing->itemIndex == item.itemIndex &&
        existing->atRfc3339 == item.at && existing->kind == kind &&
        existing->blocks == item.blocks) {
        queueMarkdown(*existing);
        return *existing;
    }
    Row row{.id = std::move(id),
            .itemIndex = item.itemIndex,
            .revision = item.revision,
            .atRfc3339 = std::move(item.at),
            .kind = std::move(kind),
            .blocks = std::move(item.blocks)};
    row.reuseMarkdown(existing);
    turn.parse(row);
    queueMarkdown(row);
    return row;
}

void ChatViewModel::queueMarkdown(const Row& row) {
    if (row.needsMarkdown())
        pendingMarkdown_.insert_or_assign(row.id, row);
    else
        pendingMarkdown_.erase(row.id);
}

void ChatViewModel::mergeRows(std::vector<Row> news) {
    std::ranges::stable_sort(news, beforeByIndex);
    if (!rows_.empty() && rows_.back().itemIndex < news.front().itemIndex) {
        for (Row& row : news) {
            rowIndices_.insert_or_assign(row.id, rows_.size());
            rows_.push_back(std::move(row));
        }
        return;
    }
    std::vector<Row> merged;
    merged.reserve(rows_.size() + news.size());
    auto shown = rows_.begin();
    for (Row& row : news) {
        for (; shown != rows_.end() && shown->itemIndex < row.itemIndex; ++shown)
            merged.push_back(std::move(*shown));
        merged.push_back(std::move(row));
    }
    std::move(shown, rows_.end(), std::back_inserter(merged));
    rows_ = std::move(merged);
    rebuildRowIndices();
}

void ChatViewModel::rebuildRowIndices() {
    rowIndices_.clear();
    for (std::size_t position = 0; position < rows_.size(); ++position)
        rowIndices_.insert_or_assign(rows_[position].id, position);
}

void ChatViewModel::rowsChanged() {
    rowsVersion_ = rowsVersion_.value() + 1;
}

void ChatViewModel::applyRefreshRequired() {
    const UpdateGroup group;
    state_ = std::nullopt;
    historyNeedsReload_ = projection_.historyNeedsReload();
    needsRefresh_ = true;
    isLoading_ = false;
    isLoadingHistory_ = false;
    hasMoreBefore_ = false;
    cancelMarkdown();
    // The parse starts again with the next rows that are shown.
    for (const Row& row : rows_) {
        if (row.needsMarkdown())
            pendingMarkdown_.insert_or_assign(row.id, row);
    }
}

void ChatViewModel::disconnect() {
    projection_.disconnect();
    applyRefreshRequired();
}

void ChatViewModel::unsubscribe() {
    scheduler_.requireOwnThread();
    send_(FrameBody(Unsubscribe{.paneId = paneId_, .epoch = 0, .attachmentId = 0}));
}

void ChatViewModel::apply(const Pane& pane, const std::vector<Attention>& attention) {
    if (pane.paneId != paneId_)
        return;
    const UpdateGroup group;
    exit_ = pane.exit;
    ambient_ = pane.ambient;
    std::optional<PermissionCard> card;
    if (!pane.exit) {
        const auto waiting = std::ranges::find_if(attention, [&](const Attention& item) {
            return item.paneId == paneId_ && item.kind == AttentionKind::needsYou;
        });
        if (waiting != attention.end()) {
            card = PermissionCard{.paneId = pane.paneId,
                                  .epoch = pane.epoch,
                                  .eventClass = waiting->eventClass,
                                  .summary = waiting->summary,
                                  .requestId = waiting->requestId,
                                  .atUnixMs = waiting->atUnixMs};
        }
    }
    permissionCard_ = std::move(card);
}

void ChatViewModel::apply(const CatalogSnapshot& catalog) {
    const auto pane = std::ranges::find_if(
        catalog.panes, [&](const Pane& candidate) { return candidate.paneId == paneId_; });
    if (pane != catalog.panes.end())
        apply(*pane, catalog.attention);
}

} // namespace velmor
