#pragma once

#include "ffi/guards/terminal/history_read.h"
#include "ffi/records.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::core::ffi {

template <class T = void>
using TerminalResult = std::expected<T, TerminalAttachmentError>;

/// The attachments of one connection: every route that was ever issued, those still active, and
/// the requests that are outstanding on them.
class AttachmentTable {
public:
    /// One active attachment.
    struct Attempt {
        TerminalAttachmentRoute route;
        TerminalAttachmentPhase phase = TerminalAttachmentPhase::Pending;
        std::optional<std::uint64_t> subscribe_sequence;
        /// The viewport that answers the subscribe has been accepted.
        bool initialized = false;
        std::optional<std::uint64_t> next_output_sequence;
        std::set<std::uint64_t> scroll_sequences;
        std::optional<HistoryRead> history;

        bool is_live() const { return phase == TerminalAttachmentPhase::Live; }
        bool can_read_history() const { return is_live() && initialized && !history; }
        bool awaits_history(std::uint64_t sequence) const {
            return history && history->sequence() == sequence;
        }
    };

    /// Starts a pending attachment under an id that this connection has never used.
    TerminalResult<std::uint64_t> issue(const std::string& pane_id, std::uint64_t epoch);

    std::size_t active_count() const { return attempts_.size(); }

    /// The active attachment of this id, or null.
    Attempt* find(std::uint64_t attachment_id);

    /// The attachment on which this request is outstanding, or null.
    Attempt* find_by_request(std::uint64_t sequence);

    /// Gives the active attachment, or null if the id has ended, whatever pane is named with it.
    /// An id never issued, and an active one under another pane or epoch, are `WrongRoute`.
    TerminalResult<Attempt*> validate_active_route(std::string_view pane_id, std::uint64_t epoch,
                                                   std::uint64_t attachment_id);

    /// Makes `sequence` outstanding on an active attachment that is `ready` for it, and gives that
    /// attachment, which must note the sequence under the kind of its request.
    TerminalResult<Attempt*> track_request(std::uint64_t attachment_id, std::uint64_t sequence,
                                           bool (*ready)(const Attempt&));
    void retire_request(std::uint64_t sequence) { requests_.erase(sequence); }
    void retire_history(Attempt& attempt);

    /// Drops the attachment, if it is active, with its requests. Its unsubscribe is still owed.
    void remove_attempt(std::uint64_t attachment_id);

    /// Drops an attachment that the host has ended, so that no unsubscribe is owed.
    TerminalAttachmentEvent end_attempt(const Attempt& attempt);

    /// Drops the attachment and gives its one unsubscribe, unless none is owed any more.
    TerminalResult<std::optional<Unsubscribe>> unsubscribe(std::string pane_id, std::uint64_t epoch,
                                                           std::uint64_t attachment_id);

private:
    enum class Release : std::uint8_t { Open, EndedByHost, Unsubscribed };

    struct ConsumedRoute {
        TerminalAttachmentRoute route;
        Release release = Release::Open;
    };

    ConsumedRoute* find_consumed(std::uint64_t attachment_id);

    /// In the order of their ids, which count from 1.
    std::vector<ConsumedRoute> consumed_;
    std::map<std::uint64_t, Attempt> attempts_;
    /// The attachment id of each outstanding request sequence.
    std::unordered_map<std::uint64_t, std::uint64_t> requests_;
};

} // namespace velmor::core::ffi
