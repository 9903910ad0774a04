#include "ffi/guards/chat_projection.h"

#include "base/utf8.h"
#include "ffi/guards/checks.h"

#include <utility>

namespace velmor::core::ffi {
namespace {

constexpr std::uint32_t max_page_count = 256;
constexpr std::size_t max_session_id_bytes = 1024;
constexpr std::size_t max_detail_bytes = 4096;
constexpr std::size_t max_model_bytes = 512;

ChatAcceptance ignore() {
    return {.kind = ChatAcceptanceKind::Ignore};
}

bool same_source(const ChatState& a, const ChatState& b) {
    return a.epoch == b.epoch && a.session_id == b.session_id && a.generation == b.generation;
}

} // namespace

ClientChatProjection::ClientChatProjection(std::string pane_id, std::uint64_t epoch)
    : pane_id_(std::move(pane_id)), epoch_(epoch) {}

FfiResult<ChatSubscribe> ClientChatProjection::request_page(std::uint64_t before_item,
                                                            std::uint32_t count) const {
    const std::lock_guard lock(mutex_);
    if (!can_request(count) || history_block_ != HistoryBlock::Clear)
        return invalid_input;
    ChatSubscribe request{
        .pane_id = pane_id_, .epoch = epoch_, .before_item = before_item, .count = count};
    if (before_item == 0 && !catchup_)
        return request;

    const ChatState* state = state_for_page(before_item);
    if (!state)
        return invalid_input;
    request.subscription_id = state->subscription_id;
    request.generation = state->generation;
    return request;
}

FfiResult<ChatSubscribe> ClientChatProjection::request_reload(std::uint32_t count) {
    const std::lock_guard lock(mutex_);
    if (!can_request(count))
        return invalid_input;
    reload_requested_ = true;
    return ChatSubscribe{.pane_id = pane_id_, .epoch = epoch_, .count = count};
}

FfiResult<> ClientChatProjection::record_request(std::uint64_t request_sequence,
                                                 std::uint64_t before_item) {
    if (request_sequence == 0)
        return invalid_input;

    const std::lock_guard lock(mutex_);
    if (before_item == 0) {
        subscription_request_ = request_sequence;
        page_request_.reset();
        live_state_.reset();
        catchup_.reset();
        return {};
    }
    const ChatState* state = state_for_page(before_item);
    if (subscription_request_ || page_request_ || !state)
        return invalid_input;
    page_request_ = PageRequest{request_sequence, state->generation, before_item};
    return {};
}

bool ClientChatProjection::reject_request(std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    if (subscription_request_ != request_sequence &&
        !(page_request_ && page_request_->sequence == request_sequence))
        return false;
    fail_read();
    return true;
}

void ClientChatProjection::request_failed() {
    const std::lock_guard lock(mutex_);
    fail_read();
}

ChatAcceptance ClientChatProjection::accept_snapshot(ChatSnapshot snapshot) {
    const std::lock_guard lock(mutex_);
    if (snapshot.pane_id != pane_id_)
        return ignore();
    std::optional<PageRequest> page;
    if (subscription_request_ == snapshot.in_reply_to)
        subscription_request_.reset();
    else if (page_request_ && page_request_->sequence == snapshot.in_reply_to)
        page = std::exchange(page_request_, std::nullopt);
    else
        return ignore();

    if (!snapshot.state || !valid_state(*snapshot.state) ||
        snapshot.session_id != snapshot.state->session_id ||
        snapshot.model.size() > max_model_bytes)
        return resync();
    return page ? accept_page(std::move(snapshot), *page)
                : accept_subscription(std::move(snapshot));
}

ChatAcceptance ClientChatProjection::accept_event(ChatEvent event) {
    const std::lock_guard lock(mutex_);
    const ChatState* reference = reference_state();
    if (event.pane_id != pane_id_ || subscription_request_ || !reference)
        return ignore();
    if (!event.state)
        return resync();

    // The order matters: what belongs to an earlier subscription or generation is dropped however
    // malformed, whereas a malformed duplicate of the current one is not to be trusted.
    ChatState& state = *event.state;
    if (state.subscription_id != reference->subscription_id ||
        state.generation < reference->generation)
        return ignore();
    if (!valid_state(state) || event.model.size() > max_model_bytes)
        return resync();
    if (state.sequence <= reference->sequence)
        return ignore();
    if (state.sequence != reference->sequence + 1 ||
        event.reset != (state.generation != reference->generation))
        return resync();

    if (event.reset)
        return replace(std::move(state), std::move(event.items), true);
    if (!same_source(state, *reference))
        return resync();
    if (catchup_) {
        if (!catchup_->stage_items(index_, std::move(event.items)))
            return resync();
        catchup_->state = std::move(state);
        return {.kind = ChatAcceptanceKind::Staging};
    }
    auto kept = index_.accept_items(std::move(event.items));
    if (!kept)
        return resync();
    confirm(std::move(state));
    return merge(std::move(*kept));
}

std::optional<ChatState> ClientChatProjection::current_state() const {
    const std::lock_guard lock(mutex_);
    return live_state_;
}

bool ClientChatProjection::history_needs_reload() const {
    const std::lock_guard lock(mutex_);
    return history_block_ == HistoryBlock::GapProven;
}

void ClientChatProjection::disconnect() {
    const std::lock_guard lock(mutex_);
    retire_authority();
    if (history_block_ == HistoryBlock::ReadFailed)
        history_block_ = HistoryBlock::Clear;
}

bool ClientChatProjection::can_request(std::uint32_t count) const {
    // A pane id that isn't UTF-8 names no pane.
    return !pane_id_.empty() && is_valid_utf8(pane_id_) && epoch_ != 0 && count != 0 &&
           count <= max_page_count && !subscription_request_ && !page_request_;
}

const ChatState* ClientChatProjection::reference_state() const {
    if (catchup_)
        return &catchup_->state;
    return live_state_ ? &*live_state_ : nullptr;
}

const ChatState* ClientChatProjection::state_for_page(std::uint64_t before_item) const {
    if (catchup_ && catchup_->next_before_item() != before_item)
        return nullptr;
    return reference_state();
}

bool ClientChatProjection::valid_state(const ChatState& state) const {
    return is_subscribed(state, epoch_) && is_filled(state.session_id, max_session_id_bytes) &&
           state.detail.size() <= max_detail_bytes &&
           (!state.capabilities || state.capabilities->setup_detail.size() <= max_detail_bytes) &&
           state.health != ChatHealth::Unspecified;
}

ChatAcceptance ClientChatProjection::accept_subscription(ChatSnapshot snapshot) {
    ChatState& state = *snapshot.state;
    if (state.subscription_id != snapshot.in_reply_to)
        return resync();
    if (reload_requested_ || !confirmed_state_ || !same_source(*confirmed_state_, state))
        return replace(std::move(state), std::move(snapshot.items), snapshot.has_more);
    catchup_.emplace(std::move(state));
    return stage_page(std::move(snapshot), std::nullopt);
}

ChatAcceptance ClientChatProjection::accept_page(ChatSnapshot snapshot,
                                                 const PageRequest& request) {
    const ChatState* reference = reference_state();
    if (!reference || !same_source(*snapshot.state, *reference) ||
        snapshot.state->subscription_id != reference->subscription_id ||
        request.generation != reference->generation)
        return ignore();
    if (catchup_)
        return stage_page(std::move(snapshot), request.before_item);

    auto kept = index_.accept_items(std::move(snapshot.items));
    if (!kept)
        return resync();
    has_more_before_ = snapshot.has_more;
    return merge(std::move(*kept));
}

ChatAcceptance ClientChatProjection::stage_page(ChatSnapshot snapshot,
                                                std::optional<std::uint64_t> before_item) {
    const auto progress =
        catchup_->stage_page(index_, std::move(snapshot.items), before_item, snapshot.has_more);
    if (progress == Catchup::Progress::Broken)
        return resync();
    if (progress == Catchup::Progress::Bridged)
        return commit_catchup(snapshot.has_more);
    return {.kind = ChatAcceptanceKind::Staging, .next_before_item = catchup_->next_before_item()};
}

ChatAcceptance ClientChatProjection::commit_catchup(bool has_more) {
    ChatState state = std::move(catchup_->state);
    std::vector<ChatItem> news = std::move(*catchup_).take_news(index_);
    catchup_.reset();
    if (!index_.has_room_for(news))
        return resync();

    if (!index_.oldest_position())
        has_more_before_ = has_more;
    for (const ChatItem& item : news)
        index_.record_item(item);
    confirm(std::move(state));
    history_block_ = HistoryBlock::Clear;
    return merge(std::move(news));
}

ChatAcceptance ClientChatProjection::replace(ChatState state, std::vector<ChatItem> items,
                                             bool has_more) {
    ItemIndex index;
    auto kept = index.accept_items(std::move(items));
    if (!kept)
        return resync();
    retire_authority();
    index_ = std::move(index);
    has_more_before_ = has_more;
    confirm(std::move(state));
    history_block_ = HistoryBlock::Clear;
    return {.kind = ChatAcceptanceKind::Replace,
            .items = std::move(*kept),
            .reset_reading_position = true,
            .has_more_before = has_more};
}

ChatAcceptance ClientChatProjection::merge(std::vector<ChatItem> items) const {
    return {.kind = ChatAcceptanceKind::Merge,
            .items = std::move(items),
            .has_more_before = has_more_before_};
}

ChatAcceptance ClientChatProjection::resync() {
    retire_authority();
    history_block_ = HistoryBlock::GapProven;
    return {.kind = ChatAcceptanceKind::Resync};
}

void ClientChatProjection::confirm(ChatState state) {
    confirmed_state_ = state;
    live_state_ = std::move(state);
}

void ClientChatProjection::fail_read() {
    retire_authority();
    if (history_block_ != HistoryBlock::GapProven)
        history_block_ = HistoryBlock::ReadFailed;
}

void ClientChatProjection::retire_authority() {
    subscription_request_.reset();
    page_request_.reset();
    live_state_.reset();
    catchup_.reset();
    reload_requested_ = false;
}

} // namespace velmor::core::ffi
