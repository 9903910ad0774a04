#pragma once

#include "base/error.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor::core::ffi {

/// Admits one request at a time to the agent in one pane: for its catalog, or about one of its
/// interactive forms. A request belongs to the pane's chat or to a terminal attachment, and ends
/// with its owner. An Apply that may have taken effect stays unknown until it is reviewed.
class ClientHarnessSession {
public:
    ClientHarnessSession(std::string pane_id, std::uint64_t epoch);

    HarnessInteractionStatus status() const;

    /// Whether a request is prepared or outstanding.
    bool is_pending() const;

    /// Prepares a request of any kind from the state that the chat projection admits.
    FfiResult<HarnessRequest> prepare(const ChatState& state, HarnessRequestKind kind,
                                      std::string action_id, std::vector<HarnessValue> values);

    /// Prepares a Discover through a terminal attachment.
    FfiResult<HarnessRequest> prepare_terminal(MediaRoute route, std::string action_id);

    /// Prepares a Discover or a Begin through a terminal attachment.
    FfiResult<HarnessRequest> prepare_terminal_interaction(MediaRoute route,
                                                           HarnessRequestKind kind,
                                                           std::string action_id,
                                                           std::vector<HarnessValue> values);

    /// Records, once, the nonzero sequence of the frame that carried the prepared request.
    FfiResult<> record_request(std::uint64_t sequence);

    /// Each returns whether the answer settled the request. A malformed reply does not.
    bool accept_reply(HarnessReply reply);
    bool accept_error(const ErrorFrame& error);

    /// Disconnects the chat if `state` is of another source, or no longer takes commands.
    void observe_source(const ChatState& state);

    /// Drops a terminal's request if its attachment is gone or replaced by `route`.
    void observe_terminal(std::optional<MediaRoute> route);

    /// Retires everything, whoever owns it.
    void disconnect();

    /// Retires the interaction and the request that belong to the chat.
    void disconnect_chat();

    /// Dismisses the interaction and its outcome, unless a request is pending.
    bool review();

private:
    struct Attempt {
        /// Absent while the request is only prepared.
        std::optional<std::uint64_t> sequence;
        std::variant<ChatRoute, MediaRoute> owner;
        HarnessRequestKind kind;

        bool is_chat_owned() const { return std::holds_alternative<ChatRoute>(owner); }
        bool is_answered_by(const HarnessReply& reply) const;
    };

    /// Whether the attempt may lead to `next`.
    bool fits_attempt(const HarnessInteraction& next) const;
    void start_over();
    void abandon_interaction();
    void retire_chat();

    const std::string pane_id_;
    const std::uint64_t epoch_;

    mutable std::mutex mutex_;
    std::optional<Attempt> attempt_;
    /// The route of the chat's last request, to which the interaction belongs.
    std::optional<ChatRoute> chat_owner_;
    std::optional<MediaRoute> terminal_owner_;
    std::optional<HarnessInteraction> interaction_;
    HarnessInteractionStatus status_ = HarnessInteractionStatus::Unspecified;
};

} // namespace velmor::core::ffi
