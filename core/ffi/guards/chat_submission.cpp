#include "ffi/guards/chat_submission.h"

#include "base/text.h"
#include "ffi/guards/checks.h"

#include <algorithm>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_text_bytes = 65'536;
constexpr std::size_t max_assets = 16;
constexpr std::size_t max_asset_id_bytes = 128;

/// The host pastes the text; whatever followed this sequence would be typed instead.
constexpr std::string_view paste_end = "\x1b[201~";

bool takes_message(const ChatState& state, bool has_assets) {
    return is_filled(state.session_id, max_route_id_bytes) && takes_commands(state.health) &&
           state.capabilities && state.capabilities->input_mode != ChatInputMode::Unsupported &&
           (!has_assets || state.capabilities->media);
}

bool valid_message(std::string_view text, const std::vector<std::string>& asset_ids) {
    if (text.size() > max_text_bytes || text.contains('\0') || text.contains(paste_end))
        return false;
    if (asset_ids.empty())
        return !trim_white_space(text).empty();
    return asset_ids.size() <= max_assets && all_distinct(asset_ids) &&
           std::ranges::all_of(asset_ids, [](const std::string& id) {
               return is_identifier(id, max_asset_id_bytes);
           });
}

} // namespace

ClientChatSubmission::ClientChatSubmission(std::string pane_id, std::uint64_t epoch)
    : pane_id_(std::move(pane_id)), epoch_(epoch) {}

ChatSubmissionStatus ClientChatSubmission::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

FfiResult<ChatSend> ClientChatSubmission::prepare(const ChatState& state, std::string text,
                                                  std::vector<std::string> asset_ids) {
    if (!is_pane_id(pane_id_) || !is_subscribed(state, epoch_) ||
        !takes_message(state, !asset_ids.empty()) || !valid_message(text, asset_ids))
        return invalid_input;

    const std::lock_guard lock(mutex_);
    if (source_ || status_ == ChatSubmissionStatus::Unknown)
        return invalid_input;
    source_ = Source{state.session_id, state.generation};
    status_ = ChatSubmissionStatus::Prepared;
    return ChatSend{.session_id = state.session_id,
                    .generation = state.generation,
                    .pane_id = pane_id_,
                    .epoch = epoch_,
                    .text = std::move(text),
                    .asset_ids = std::move(asset_ids)};
}

FfiResult<> ClientChatSubmission::record_request(std::uint64_t sequence) {
    const std::lock_guard lock(mutex_);
    if (sequence == 0 || status_ != ChatSubmissionStatus::Prepared)
        return invalid_input;
    pending_sequence_ = sequence;
    status_ = ChatSubmissionStatus::Pending;
    return {};
}

bool ClientChatSubmission::accept_ack(const Ack& ack) {
    const std::lock_guard lock(mutex_);
    if (pending_sequence_ != ack.in_reply_to || !names_only(ack, pane_id_))
        return false;
    settle(ChatSubmissionStatus::HostWritten);
    return true;
}

bool ClientChatSubmission::accept_error(const ErrorFrame& error) {
    const std::lock_guard lock(mutex_);
    if (pending_sequence_ != error.in_reply_to)
        return false;
    settle(proves_refusal(error.code) ? ChatSubmissionStatus::Refused
                                      : ChatSubmissionStatus::Unknown);
    return true;
}

void ClientChatSubmission::observe_source(const ChatState& state) {
    const std::lock_guard lock(mutex_);
    if (source_ && (state.epoch != epoch_ || state.session_id != source_->session_id ||
                    state.generation != source_->generation))
        settle(ChatSubmissionStatus::Unknown);
}

void ClientChatSubmission::disconnect() {
    const std::lock_guard lock(mutex_);
    if (source_)
        settle(ChatSubmissionStatus::Unknown);
}

bool ClientChatSubmission::reset_after_review() {
    const std::lock_guard lock(mutex_);
    if (source_)
        return false;
    status_ = ChatSubmissionStatus::Idle;
    return true;
}

void ClientChatSubmission::settle(ChatSubmissionStatus status) {
    status_ = status;
    pending_sequence_.reset();
    source_.reset();
}

} // namespace velmor::core::ffi
