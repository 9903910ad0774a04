#pragma once

#include "base/error.h"
#include "ffi/guards/harness/switch_progress.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmor::core::ffi {

/// Guards moving one pane's conversation to another agent engine: Discover, Prepare, Start, then
/// Status polls, one request at a time. Every reply is judged against all that the host said
/// before. A Start of unproven outcome blocks a new switch until a Status reply settles it.
class ClientHarnessSwitch {
public:
    ClientHarnessSwitch(std::string pane_id, std::uint64_t epoch);

    HarnessSwitchState state() const;

    /// Builds a request of any kind. The four operations after it fix the arguments of one kind.
    FfiResult<HarnessSwitchRequest> make(HarnessSwitchRequestKind kind,
                                         std::string source_session_id, std::string target_engine,
                                         std::string operation_id, std::string preflight_token,
                                         bool stop_active);
    FfiResult<HarnessSwitchRequest> prepare_discover();
    FfiResult<HarnessSwitchRequest> prepare(std::string source_session_id,
                                            std::string target_engine, std::string operation_id,
                                            bool stop_active);
    FfiResult<HarnessSwitchRequest> prepare_start(std::string source_session_id,
                                                  std::string target_engine,
                                                  std::string operation_id,
                                                  std::string preflight_token, bool stop_active);
    FfiResult<HarnessSwitchRequest> prepare_status(std::string source_session_id,
                                                   std::string target_engine,
                                                   std::string operation_id);

    /// Records, once, the nonzero sequence of the frame that carried the request.
    FfiResult<> record_request(std::uint64_t sequence);

    /// Returns whether the reply was accepted. A Start stays outstanding, and takes further
    /// replies, until one reports an outcome or a started destination.
    bool accept_reply(const HarnessSwitchReply& reply);

    /// Each drops the outstanding request if it has this sequence, and returns whether it had.
    bool accept_error(std::uint64_t in_reply_to) { return request_failed(in_reply_to, true); }
    bool request_failed(std::uint64_t in_reply_to, bool after_write);

    /// Drops the outstanding request.
    void disconnect();

    /// The pane or its session was replaced: from now on the switch can only be polled.
    void invalidate_source();

private:
    struct Pending {
        /// Absent until it is recorded.
        std::optional<std::uint64_t> sequence;
        HarnessSwitchRequestKind kind;
        std::string operation_id;
        std::string source_session_id;
        std::string target_engine;

        /// Names the run of replies within which revisions must grow.
        std::string stream() const;
        bool is_answered_by(const HarnessSwitchReply& reply) const;
    };

    bool admits(const HarnessSwitchRequest& request) const;
    bool is_in_order(const HarnessSwitchReply& reply, const SwitchProgress& progress) const;
    void drop_pending(bool after_write);

    const std::string pane_id_;
    const std::uint64_t epoch_;

    mutable std::mutex mutex_;
    std::optional<Pending> pending_;
    HarnessSwitchState state_ = HarnessSwitchState::Unspecified;
    SwitchProgress progress_;
    /// Of the last Start.
    std::string operation_id_;
    /// As the host named or confirmed them.
    std::string source_session_id_;
    std::string target_engine_;
    std::string preflight_token_;
    /// The last accepted revision of each stream.
    std::unordered_map<std::string, std::uint64_t> revisions_;
    bool start_outcome_unknown_ = false;
    bool source_invalidated_ = false;
    /// The last reply said that the agent is busy and may be stopped.
    bool stop_offered_ = false;
};

} // namespace velmor::core::ffi
