#include "ffi/guards/harness_session.h"

#include "ffi/guards/checks.h"
#include "ffi/guards/harness/session_validation.h"

namespace velmor::core::ffi {
namespace {

using Kind = HarnessRequestKind;
using Status = HarnessInteractionStatus;

constexpr std::size_t max_session_id_bytes = 1024;

} // namespace

ClientHarnessSession::ClientHarnessSession(std::string pane_id, std::uint64_t epoch)
    : pane_id_(std::move(pane_id)), epoch_(epoch) {}

Status ClientHarnessSession::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

bool ClientHarnessSession::is_pending() const {
    const std::lock_guard lock(mutex_);
    return attempt_.has_value();
}

FfiResult<HarnessRequest> ClientHarnessSession::prepare(const ChatState& state, Kind kind,
                                                        std::string action_id,
                                                        std::vector<HarnessValue> values) {
    if (!is_pane_id(pane_id_) || !is_subscribed(state, epoch_) ||
        !is_identifier(state.session_id, max_session_id_bytes) || !takes_commands(state.health) ||
        kind == Kind::Unspecified || !valid_action_id(action_id) || !valid_values(values))
        return invalid_input;
    const ChatRoute route{.pane_id = pane_id_,
                          .epoch = epoch_,
                          .session_id = state.session_id,
                          .generation = state.generation};
    HarnessRequest request{.route = route,
                           .kind = kind,
                           .action_id = std::move(action_id),
                           .values = std::move(values)};

    const std::lock_guard lock(mutex_);
    if (attempt_)
        return invalid_input;
    if (kind == Kind::Discover) {
        if (chat_owner_ != route)
            start_over();
    } else if (kind == Kind::Begin) {
        if (request.action_id.empty() || status_ == Status::Unknown)
            return invalid_input;
        start_over();
    } else {
        if (chat_owner_ != route || status_ != Status::Editing || !interaction_)
            return invalid_input;
        request.interaction_id = interaction_->id;
        request.revision = interaction_->revision;
    }
    chat_owner_ = route;
    attempt_ = Attempt{.owner = route, .kind = kind};
    return request;
}

FfiResult<HarnessRequest> ClientHarnessSession::prepare_terminal(MediaRoute route,
                                                                 std::string action_id) {
    return prepare_terminal_interaction(std::move(route), Kind::Discover, std::move(action_id), {});
}

FfiResult<HarnessRequest> ClientHarnessSession::prepare_terminal_interaction(
    MediaRoute route, Kind kind, std::string action_id, std::vector<HarnessValue> values) {
    const bool discovers = kind == Kind::Discover && values.empty();
    const bool begins = kind == Kind::Begin && !action_id.empty();
    if (route.attachment_id == 0 || !valid_media_route(route) || route.pane_id != pane_id_ ||
        route.epoch != epoch_ || !(discovers || begins) || !valid_action_id(action_id) ||
        !valid_values(values))
        return invalid_input;

    const std::lock_guard lock(mutex_);
    if (attempt_ || (begins && status_ == Status::Unknown))
        return invalid_input;
    terminal_owner_ = route;
    attempt_ = Attempt{.owner = route, .kind = kind};
    return HarnessRequest{.terminal_route = std::move(route),
                          .kind = kind,
                          .action_id = std::move(action_id),
                          .values = std::move(values)};
}

FfiResult<> ClientHarnessSession::record_request(std::uint64_t sequence) {
    const std::lock_guard lock(mutex_);
    if (sequence == 0 || !attempt_ || attempt_->sequence)
        return invalid_input;
    attempt_->sequence = sequence;
    return {};
}

bool ClientHarnessSession::accept_reply(HarnessReply reply) {
    const std::lock_guard lock(mutex_);
    if (!attempt_ || !attempt_->is_answered_by(reply) || !valid_reply(reply))
        return false;
    if (reply.interaction) {
        if (!fits_attempt(*reply.interaction))
            return false;
        status_ = reply.interaction->status;
        interaction_ = std::move(reply.interaction);
    } else if (attempt_->kind != Kind::Discover) {
        return false;
    }
    attempt_.reset();
    return true;
}

bool ClientHarnessSession::accept_error(const ErrorFrame& error) {
    const std::lock_guard lock(mutex_);
    if (!attempt_ || attempt_->sequence != error.in_reply_to)
        return false;
    const bool may_have_applied = attempt_->kind == Kind::Apply && !proves_refusal(error.code);
    status_ = may_have_applied ? Status::Unknown : Status::Cancelled;
    attempt_.reset();
    interaction_.reset();
    return true;
}

void ClientHarnessSession::observe_source(const ChatState& state) {
    const std::lock_guard lock(mutex_);
    if (chat_owner_ &&
        (state.epoch != chat_owner_->epoch || state.session_id != chat_owner_->session_id ||
         state.generation != chat_owner_->generation || !takes_commands(state.health)))
        retire_chat();
}

void ClientHarnessSession::observe_terminal(std::optional<MediaRoute> route) {
    const std::lock_guard lock(mutex_);
    if (route == terminal_owner_)
        return;
    // A terminal only discovers and begins, so there is no outcome to lose.
    if (attempt_ && !attempt_->is_chat_owned())
        attempt_.reset();
    terminal_owner_ = std::move(route);
}

void ClientHarnessSession::disconnect() {
    const std::lock_guard lock(mutex_);
    abandon_interaction();
    attempt_.reset();
    terminal_owner_.reset();
}

void ClientHarnessSession::disconnect_chat() {
    const std::lock_guard lock(mutex_);
    if (chat_owner_)
        retire_chat();
}

bool ClientHarnessSession::review() {
    const std::lock_guard lock(mutex_);
    if (attempt_)
        return false;
    interaction_.reset();
    status_ = Status::Unspecified;
    return true;
}

bool ClientHarnessSession::Attempt::is_answered_by(const HarnessReply& reply) const {
    if (sequence != reply.in_reply_to)
        return false;
    if (is_chat_owned())
        return reply.route == std::get<ChatRoute>(owner) && !reply.terminal_route;
    return reply.terminal_route == std::get<MediaRoute>(owner) && !reply.route;
}

bool ClientHarnessSession::fits_attempt(const HarnessInteraction& next) const {
    if (attempt_->kind == Kind::Begin) {
        if (next.revision != 1 || (next.terminal_immediate && !next.fields.empty()))
            return false;
        const bool editable = attempt_->is_chat_owned() && !next.terminal_immediate;
        return next.status == Status::TerminalRequired ||
               (editable && next.status == Status::Editing);
    }
    if (next.terminal_immediate || !interaction_ || next.id != interaction_->id ||
        next.revision <= interaction_->revision)
        return false;
    switch (attempt_->kind) {
    case Kind::Update:
        return next.status == Status::Editing;
    case Kind::Apply:
        return next.status == Status::Applied || next.status == Status::Unknown;
    case Kind::Cancel:
        return next.status == Status::Cancelled;
    default:
        return false;
    }
}

void ClientHarnessSession::start_over() {
    interaction_.reset();
    if (status_ != Status::Unknown)
        status_ = Status::Unspecified;
}

void ClientHarnessSession::abandon_interaction() {
    if (attempt_ && attempt_->kind == Kind::Apply)
        status_ = Status::Unknown;
    else if (status_ != Status::Unknown)
        status_ = Status::Cancelled;
    chat_owner_.reset();
    interaction_.reset();
}

void ClientHarnessSession::retire_chat() {
    abandon_interaction();
    if (attempt_ && attempt_->is_chat_owned())
        attempt_.reset();
}

} // namespace velmor::core::ffi
