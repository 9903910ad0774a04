#pragma once

#include "base/error.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmor::core::ffi {

/// Admits one chat message to one pane at a time. A message whose fate cannot be proven blocks the
/// next one until the user has reviewed it; nothing is ever sent again.
class ClientChatSubmission {
public:
    ClientChatSubmission(std::string pane_id, std::uint64_t epoch);

    ChatSubmissionStatus status() const;

    /// Reserves a send from the state that the projection admits. The text is not trimmed.
    FfiResult<ChatSend> prepare(const ChatState& state, std::string text,
                                std::vector<std::string> asset_ids);

    /// Records, once, the nonzero sequence of the frame that carried the prepared send.
    FfiResult<> record_request(std::uint64_t sequence);

    /// Each returns whether the answer settled the attempt.
    bool accept_ack(const Ack& ack);
    bool accept_error(const ErrorFrame& error);

    /// An open attempt becomes unknown when `state` is of another source than it was made for.
    void observe_source(const ChatState& state);

    /// An open attempt becomes unknown, a merely prepared one too: its bytes may be on their way.
    void disconnect();
    void transport_failed() { disconnect(); }

    /// Returns to `Idle`, unless an attempt is open.
    bool reset_after_review();

private:
    struct Source {
        std::string session_id;
        std::uint64_t generation;
    };

    /// Closes the attempt, if one is open, and leaves `status` behind.
    void settle(ChatSubmissionStatus status);

    const std::string pane_id_;
    const std::uint64_t epoch_;

    mutable std::mutex mutex_;
    ChatSubmissionStatus status_ = ChatSubmissionStatus::Idle;
    /// Present exactly while the status is `Pending`.
    std::optional<std::uint64_t> pending_sequence_;
    /// Present exactly while an attempt is open, that is `Prepared` or `Pending`.
    std::optional<Source> source_;
};

} // namespace velmor::core::ffi
