#include "ffi/guards/harness_switch.h"

#include "ffi/guards/checks.h"
#include "ffi/guards/harness/switch_validation.h"

namespace velmor::core::ffi {
namespace {

using Kind = HarnessSwitchRequestKind;
using State = HarnessSwitchState;

bool is_under_way(State state) {
    return state == State::Preparing || state == State::Opening;
}

bool is_outcome(State state) {
    return state > State::Opening;
}

} // namespace

ClientHarnessSwitch::ClientHarnessSwitch(std::string pane_id, std::uint64_t epoch)
    : pane_id_(std::move(pane_id)), epoch_(epoch) {}

State ClientHarnessSwitch::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

FfiResult<HarnessSwitchRequest>
ClientHarnessSwitch::make(Kind kind, std::string source_session_id, std::string target_engine,
                          std::string operation_id, std::string preflight_token, bool stop_active) {
    HarnessSwitchRequest request{.kind = kind,
                                 .pane_id = pane_id_,
                                 .epoch = epoch_,
                                 .source_session_id = std::move(source_session_id),
                                 .target_engine = std::move(target_engine),
                                 .operation_id = std::move(operation_id),
                                 .preflight_token = std::move(preflight_token),
                                 .stop_active = stop_active};
    if (!valid_request(request))
        return invalid_input;

    const std::lock_guard lock(mutex_);
    if (pending_ || !admits(request))
        return invalid_input;
    pending_ = Pending{.kind = kind,
                       .operation_id = request.operation_id,
                       .source_session_id = request.source_session_id,
                       .target_engine = request.target_engine};
    if (kind == Kind::Discover || kind == Kind::Prepare)
        revisions_.erase(pending_->stream());
    if (kind == Kind::Prepare) {
        state_ = State::Choosing;
        progress_ = {};
        preflight_token_.clear();
    } else if (kind == Kind::Start) {
        operation_id_ = request.operation_id;
    }
    return request;
}

FfiResult<HarnessSwitchRequest> ClientHarnessSwitch::prepare_discover() {
    return make(Kind::Discover, {}, {}, {}, {}, false);
}

FfiResult<HarnessSwitchRequest> ClientHarnessSwitch::prepare(std::string source_session_id,
                                                             std::string target_engine,
                                                             std::string operation_id,
                                                             bool stop_active) {
    return make(Kind::Prepare, std::move(source_session_id), std::move(target_engine),
                std::move(operation_id), {}, stop_active);
}

FfiResult<HarnessSwitchRequest> ClientHarnessSwitch::prepare_start(std::string source_session_id,
                                                                   std::string target_engine,
                                                                   std::string operation_id,
                                                                   std::string preflight_token,
                                                                   bool stop_active) {
    return make(Kind::Start, std::move(source_session_id), std::move(target_engine),
                std::move(operation_id), std::move(preflight_token), stop_active);
}

FfiResult<HarnessSwitchRequest> ClientHarnessSwitch::prepare_status(std::string source_session_id,
                                                                    std::string target_engine,
                                                                    std::string operation_id) {
    return make(Kind::Status, std::move(source_session_id), std::move(target_engine),
                std::move(operation_id), {}, false);
}

FfiResult<> ClientHarnessSwitch::record_request(std::uint64_t sequence) {
    const std::lock_guard lock(mutex_);
    if (sequence == 0 || !pending_ || pending_->sequence)
        return invalid_input;
    pending_->sequence = sequence;
    return {};
}

bool ClientHarnessSwitch::accept_reply(const HarnessSwitchReply& reply) {
    const std::lock_guard lock(mutex_);
    if (!pending_ || reply.pane_id != pane_id_ || reply.epoch != epoch_ ||
        !pending_->is_answered_by(reply) || !valid_reply(reply))
        return false;
    auto progress = SwitchProgress::of(reply);
    if (!progress || !progress->continues(progress_) || !is_in_order(reply, *progress))
        return false;

    revisions_[pending_->stream()] = reply.revision;
    state_ = reply.state;
    progress_ = std::move(*progress);
    stop_offered_ = reply.can_stop && state_ == State::Busy && !reply.preflight_token.empty();

    const Kind kind = pending_->kind;
    if (kind == Kind::Discover) {
        source_session_id_ = reply.source_session_id;
    } else if (kind == Kind::Prepare) {
        source_session_id_ = reply.source_session_id;
        target_engine_ = reply.target_engine;
        preflight_token_ = reply.preflight_token;
    } else if (kind == Kind::Status && state_ != State::Unknown) {
        start_outcome_unknown_ = false;
    }
    if (kind != Kind::Start || !is_under_way(state_) || progress_.destination_started)
        pending_.reset();
    return true;
}

bool ClientHarnessSwitch::request_failed(std::uint64_t in_reply_to, bool after_write) {
    const std::lock_guard lock(mutex_);
    if (!pending_ || pending_->sequence != in_reply_to)
        return false;
    if (pending_->kind == Kind::Discover || pending_->kind == Kind::Prepare)
        state_ = State::Failed;
    drop_pending(after_write);
    return true;
}

void ClientHarnessSwitch::disconnect() {
    const std::lock_guard lock(mutex_);
    drop_pending(true);
}

void ClientHarnessSwitch::invalidate_source() {
    const std::lock_guard lock(mutex_);
    source_invalidated_ = true;
    preflight_token_.clear();
    drop_pending(true);
}

std::string ClientHarnessSwitch::Pending::stream() const {
    if (kind == Kind::Discover)
        return "discover";
    return kind == Kind::Prepare ? "prepare" : operation_id;
}

bool ClientHarnessSwitch::Pending::is_answered_by(const HarnessSwitchReply& reply) const {
    if (sequence != reply.in_reply_to || !allowed_state(kind, reply.state))
        return false;
    if (kind == Kind::Discover)
        return reply.state != State::Choosing || !reply.source_session_id.empty();
    return reply.operation_id == operation_id && reply.source_session_id == source_session_id &&
           reply.target_engine == target_engine &&
           (reply.state != State::ReadyToSwitch || !reply.preflight_token.empty());
}

bool ClientHarnessSwitch::admits(const HarnessSwitchRequest& request) const {
    const bool blocked = source_invalidated_ || start_outcome_unknown_;
    const bool may_choose = !blocked && !is_under_way(state_) && state_ != State::Unknown;
    const bool same_source = request.source_session_id == source_session_id_;
    const bool same_switch = same_source && request.target_engine == target_engine_;
    switch (request.kind) {
    case Kind::Unspecified:
        break;
    case Kind::Discover:
        return may_choose;
    case Kind::Prepare:
        return may_choose && (source_session_id_.empty() || same_source);
    case Kind::Start: {
        const bool stops = state_ == State::Busy && request.stop_active && stop_offered_;
        return !blocked && (state_ == State::ReadyToSwitch || stops) && same_switch &&
               request.preflight_token == preflight_token_;
    }
    case Kind::Status:
        return same_switch && request.operation_id == operation_id_;
    }
    return true;
}

bool ClientHarnessSwitch::is_in_order(const HarnessSwitchReply& reply,
                                      const SwitchProgress& progress) const {
    const auto known = revisions_.find(pending_->stream());
    const std::uint64_t last = known == revisions_.end() ? 0 : known->second;
    // A poll may find that nothing has happened since the last reply.
    if (pending_->kind == Kind::Status && last != 0 && reply.revision == last)
        return progress == progress_;
    if (pending_->kind == Kind::Start &&
        (is_outcome(state_) || (state_ == State::Opening && reply.state == State::Preparing)))
        return false;
    return reply.revision > last;
}

void ClientHarnessSwitch::drop_pending(bool after_write) {
    if (pending_ && pending_->kind == Kind::Start && after_write) {
        state_ = State::Unknown;
        start_outcome_unknown_ = true;
    }
    pending_.reset();
}

} // namespace velmor::core::ffi
