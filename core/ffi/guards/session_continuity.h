#pragma once

#include "base/bytes.h"
#include "base/error.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace velmor::core::ffi {

/// Keeps one logical session while it moves between physical transports.
///
/// A hand-off runs `begin_transport`, `accept_barrier` on the old transport, then `accept_ready` on
/// the new one. Commands are frozen throughout, and the old output ends exactly at its barrier.
/// A violation fails with `Channel` and discards the session together with the candidate.
class ClientSessionContinuity {
public:
    /// Selects a transport as the one candidate and gives the record to open it with. Ids must
    /// grow for the life of the guard; one is used up even if a candidate is already selected.
    FfiResult<SessionOpen> begin_transport(std::uint64_t transport_id);

    /// Admits the candidate. Gives false for a transport that is neither it nor the admitted one.
    FfiResult<bool> accept_ready(std::uint64_t transport_id, SessionReady ready,
                                 bool foreground_resume_barrier_supported);

    /// Fences the admitted transport's output, all of which the caller must have applied, and
    /// gives the commit to send on the candidate. Gives nothing for a retired transport.
    FfiResult<std::optional<ContinuityCommit>> accept_barrier(std::uint64_t transport_id,
                                                              TransportBarrier barrier);

    /// Whether output of this transport may enter the logical stream.
    bool accepts_output(std::uint64_t transport_id);

    /// As `accepts_output`, and notes an acknowledgement of the foreground-resume completion.
    bool accept_ack(std::uint64_t transport_id, const Ack& ack);

    /// The one transport that may carry commands now.
    std::optional<std::uint64_t> command_transport();

    /// Returns whether the logical session was discarded with the transport.
    bool transport_lost(std::uint64_t transport_id);

    /// Reserves the admitted transport's one attempt to say that the foreground has resumed, once
    /// the initial decisions are complete. Gives the transport to write it on.
    std::optional<std::uint64_t>
    prepare_foreground_resume_completion(bool foreground, bool initial_decisions_complete,
                                         std::uint64_t request_sequence);

    /// Reports, once, how the reserved write went.
    void record_foreground_resume_completion_write(std::uint64_t transport_id,
                                                   std::uint64_t request_sequence, bool accepted);

    /// Discards the session. Transport ids stay used up, so late callbacks cannot claim the next.
    void reset();

private:
    class Operation;

    struct Completion {
        enum class Write : std::uint8_t { Unreported, Accepted, Refused };

        std::uint64_t request_sequence;
        Write write = Write::Unreported;
        bool acknowledged = false;
    };

    struct Session {
        Bytes logical_session_id;
        std::uint64_t transport_id;
        std::uint64_t transport_generation;
        bool foreground_resume_barrier_supported;
        std::optional<Completion> completion;

        bool is_continued_by(const Bytes& id, std::uint64_t generation) const;
    };

    struct Candidate {
        std::uint64_t transport_id;
        bool barrier_accepted = false;
    };

    bool is_admitted(std::uint64_t transport_id) const;
    bool is_candidate(std::uint64_t transport_id) const;
    bool is_fenced() const { return candidate_ && candidate_->barrier_accepted; }
    bool admits(const SessionReady& ready) const;
    /// The admitted transport's attempt if it has this sequence, else null.
    Completion* completion_of(std::uint64_t request_sequence);
    void settle(const Completion& completion);
    void invalidate();
    std::unexpected<FfiError> violation();

    std::mutex mutex_;
    /// An operation was abandoned halfway, so the state can never be trusted again.
    bool poisoned_ = false;
    std::optional<Session> session_;
    std::optional<Candidate> candidate_;
    std::uint64_t highest_transport_id_ = 0;
    bool initial_decisions_complete_ = false;
    bool completion_settled_ = false;
};

} // namespace velmor::core::ffi
