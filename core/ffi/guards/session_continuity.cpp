#include "ffi/guards/session_continuity.h"

#include "ffi/guards/checks.h"

#include <exception>
#include <limits>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t logical_session_id_bytes = 32;
constexpr std::uint64_t first_generation = 1;
constexpr std::uint64_t last_generation = std::numeric_limits<std::uint64_t>::max();

} // namespace

/// Holds the lock for one operation, and poisons the guard if an exception ends that operation.
class ClientSessionContinuity::Operation {
public:
    explicit Operation(ClientSessionContinuity& guard) : guard_(guard), lock_(guard.mutex_) {
        if (guard_.poisoned_)
            guard_.invalidate();
    }

    ~Operation() {
        if (std::uncaught_exceptions() > exceptions_at_start_)
            guard_.poisoned_ = true;
    }

private:
    ClientSessionContinuity& guard_;
    const std::lock_guard<std::mutex> lock_;
    const int exceptions_at_start_ = std::uncaught_exceptions();
};

FfiResult<SessionOpen> ClientSessionContinuity::begin_transport(std::uint64_t transport_id) {
    const Operation operation(*this);
    if (transport_id <= highest_transport_id_)
        return invalid_input;
    highest_transport_id_ = transport_id;
    if (candidate_)
        return invalid_input;
    if (session_ && session_->transport_generation == last_generation)
        return violation();

    candidate_ = Candidate{transport_id};
    if (!session_)
        return SessionOpen{};
    return SessionOpen{.logical_session_id = session_->logical_session_id,
                       .previous_generation = session_->transport_generation};
}

FfiResult<bool> ClientSessionContinuity::accept_ready(std::uint64_t transport_id,
                                                      SessionReady ready,
                                                      bool foreground_resume_barrier_supported) {
    const Operation operation(*this);
    if (is_admitted(transport_id))
        return violation();
    if (!is_candidate(transport_id))
        return false;
    if (!admits(ready))
        return violation();

    session_ = Session{.logical_session_id = std::move(ready.logical_session_id),
                       .transport_id = transport_id,
                       .transport_generation = ready.transport_generation,
                       .foreground_resume_barrier_supported = foreground_resume_barrier_supported};
    candidate_.reset();
    return true;
}

FfiResult<std::optional<ContinuityCommit>>
ClientSessionContinuity::accept_barrier(std::uint64_t transport_id, TransportBarrier barrier) {
    const Operation operation(*this);
    if (is_candidate(transport_id))
        return violation();
    if (!is_admitted(transport_id))
        return std::nullopt;
    if (!candidate_ || is_fenced() ||
        barrier.previous_generation != session_->transport_generation ||
        !session_->is_continued_by(barrier.logical_session_id, barrier.transport_generation))
        return violation();

    candidate_->barrier_accepted = true;
    return ContinuityCommit{.transport_id = candidate_->transport_id,
                            .commit = {.logical_session_id = std::move(barrier.logical_session_id),
                                       .transport_generation = barrier.transport_generation}};
}

bool ClientSessionContinuity::accepts_output(std::uint64_t transport_id) {
    const Operation operation(*this);
    return is_admitted(transport_id) && !is_fenced();
}

bool ClientSessionContinuity::accept_ack(std::uint64_t transport_id, const Ack& ack) {
    const Operation operation(*this);
    if (!is_admitted(transport_id) || is_fenced())
        return false;
    if (Completion* completion = completion_of(ack.in_reply_to)) {
        completion->acknowledged = true;
        settle(*completion);
    }
    return true;
}

std::optional<std::uint64_t> ClientSessionContinuity::command_transport() {
    const Operation operation(*this);
    if (candidate_ || !session_)
        return std::nullopt;
    return session_->transport_id;
}

bool ClientSessionContinuity::transport_lost(std::uint64_t transport_id) {
    const Operation operation(*this);
    // Past its barrier the old transport is spent: only the candidate can commit the session.
    const bool was_needed =
        is_candidate(transport_id) || (is_admitted(transport_id) && !is_fenced());
    if (was_needed)
        invalidate();
    return was_needed;
}

std::optional<std::uint64_t> ClientSessionContinuity::prepare_foreground_resume_completion(
    bool foreground, bool initial_decisions_complete, std::uint64_t request_sequence) {
    const Operation operation(*this);
    if (!foreground || !session_)
        return std::nullopt;
    initial_decisions_complete_ |= initial_decisions_complete;
    if (!initial_decisions_complete_ || completion_settled_ || request_sequence == 0 ||
        candidate_ || !session_->foreground_resume_barrier_supported || session_->completion)
        return std::nullopt;
    session_->completion = Completion{request_sequence};
    return session_->transport_id;
}

void ClientSessionContinuity::record_foreground_resume_completion_write(
    std::uint64_t transport_id, std::uint64_t request_sequence, bool accepted) {
    const Operation operation(*this);
    Completion* completion = is_admitted(transport_id) ? completion_of(request_sequence) : nullptr;
    if (!completion || completion->write != Completion::Write::Unreported)
        return;
    completion->write = accepted ? Completion::Write::Accepted : Completion::Write::Refused;
    settle(*completion);
}

void ClientSessionContinuity::reset() {
    const Operation operation(*this);
    invalidate();
}

bool ClientSessionContinuity::Session::is_continued_by(const Bytes& id,
                                                       std::uint64_t generation) const {
    return id == logical_session_id && transport_generation != last_generation &&
           generation == transport_generation + 1;
}

bool ClientSessionContinuity::is_admitted(std::uint64_t transport_id) const {
    return session_ && session_->transport_id == transport_id;
}

bool ClientSessionContinuity::is_candidate(std::uint64_t transport_id) const {
    return candidate_ && candidate_->transport_id == transport_id;
}

bool ClientSessionContinuity::admits(const SessionReady& ready) const {
    if (session_)
        return ready.resumed && is_fenced() &&
               session_->is_continued_by(ready.logical_session_id, ready.transport_generation);
    return !ready.resumed && ready.logical_session_id.size() == logical_session_id_bytes &&
           ready.transport_generation == first_generation;
}

ClientSessionContinuity::Completion*
ClientSessionContinuity::completion_of(std::uint64_t request_sequence) {
    auto& completion = session_->completion;
    return completion && completion->request_sequence == request_sequence ? &*completion : nullptr;
}

// The acknowledgement can overtake the report of the write, so either may come last.
void ClientSessionContinuity::settle(const Completion& completion) {
    if (completion.acknowledged && completion.write == Completion::Write::Accepted)
        completion_settled_ = true;
}

void ClientSessionContinuity::invalidate() {
    session_.reset();
    candidate_.reset();
    initial_decisions_complete_ = false;
    completion_settled_ = false;
}

std::unexpected<FfiError> ClientSessionContinuity::violation() {
    invalidate();
    return std::unexpected(FfiError::Channel);
}

} // namespace velmor::core::ffi
