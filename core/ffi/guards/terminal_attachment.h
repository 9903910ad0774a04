#pragma once

#include "base/bytes.h"
#include "base/error.h"
#include "ffi/guards/terminal/attachment_table.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace velmor::core::ffi {

/// Builds every terminal request of one connection and judges every terminal record that arrives
/// on it. An attachment is pending until the host acknowledges it and live from its first output.
///
/// A record for an attachment that has ended is ignored; a command for one is `TerminalEnded`.
/// An error changes nothing, except where an operation says that it removes the attachment. The
/// caller then gets the unsubscribe from `end_local_failure`.
class ClientTerminalAttachment {
public:
    TerminalResult<Subscribe> begin_subscribe(std::string pane_id, std::uint64_t epoch,
                                              std::uint32_t rows, std::uint32_t cols);

    /// Subscribes without taking the terminal over, if `catalog` is current and has the pane alive.
    TerminalResult<Subscribe> begin_resume(std::string pane_id, std::uint64_t epoch,
                                           std::uint32_t rows, std::uint32_t cols,
                                           const CatalogSnapshot& catalog);

    TerminalResult<> record_subscribe_sequence(std::uint64_t attachment_id,
                                               std::uint64_t request_sequence);

    /// An acknowledgement that answers another request than the subscribe removes the attachment.
    TerminalResult<TerminalAttachmentEvent> accept_attached(const TerminalAttached& attached);

    /// Ends the pending attachment whose subscribe this error answers, if there is one.
    TerminalAttachmentEvent accept_subscribe_error(std::uint64_t request_sequence);

    TerminalResult<TerminalAttachmentEvent> accept_ended(const TerminalEnded& ended);

    /// Withdraws an attachment that is still pending.
    TerminalResult<Unsubscribe> cancel_attachment(std::string pane_id, std::uint64_t epoch,
                                                  std::uint64_t attachment_id);

    /// Gives up an attachment, active or removed, and gives its unsubscribe if that is still owed.
    TerminalResult<std::optional<Unsubscribe>>
    end_local_failure(std::string pane_id, std::uint64_t epoch, std::uint64_t attachment_id);

    /// Each builds a command for a live attachment.
    TerminalResult<Input> make_input(std::string pane_id, std::uint64_t epoch,
                                     std::uint64_t attachment_id, Bytes bytes);
    TerminalResult<Resize> make_resize(std::string pane_id, std::uint64_t epoch,
                                       std::uint64_t attachment_id, std::uint32_t rows,
                                       std::uint32_t cols);
    TerminalResult<TerminalScroll> make_scroll(std::string pane_id, std::uint64_t epoch,
                                               std::uint64_t attachment_id, std::int32_t lines);

    /// Gives the id back if that attachment is active.
    TerminalResult<std::uint64_t> attachment_id(std::uint64_t attachment_id);
    std::optional<TerminalAttachmentPhase> active_phase(std::uint64_t attachment_id);
    std::uint32_t active_attachment_count();

    /// Passes output on without a copy. The first must be full and the rest must follow it without
    /// a gap; output that breaks a rule removes the attachment.
    TerminalResult<TerminalAttachmentEvent> accept_output(TerminalOutput output);

    TerminalResult<> record_scroll_sequence(std::uint64_t attachment_id,
                                            std::uint64_t request_sequence);

    /// Accepts one viewport for the subscribe and one for each scroll, and unsolicited ones after
    /// that for the subscribe.
    TerminalResult<TerminalAttachmentEvent> accept_viewport(TerminalViewport viewport);

    /// Builds the one history read of an attachment whose first viewport has arrived.
    TerminalResult<TerminalHistoryRequest>
    make_history_request(std::string pane_id, std::uint64_t epoch, std::uint64_t attachment_id);

    TerminalResult<> record_history_sequence(std::uint64_t attachment_id,
                                             std::uint64_t request_sequence);

    /// Assembles the history. A malformed chunk, like an error reply, makes it unavailable and
    /// leaves the terminal attached.
    TerminalResult<TerminalAttachmentEvent> accept_history(TerminalHistory history);
    TerminalAttachmentEvent accept_history_error(std::uint64_t request_sequence);

    /// Withdraws the outstanding history read if it has this sequence.
    void cancel_history_request(std::uint64_t attachment_id, std::uint64_t request_sequence);

private:
    using Attempt = AttachmentTable::Attempt;

    /// Runs `accept` under the lock on the active attachment that the host's `record` names.
    template <class Record, class Accept>
    TerminalResult<TerminalAttachmentEvent> route_record(const Record& record, Accept accept);

    /// Gives `command` back if it names an attachment that is `ready` for it.
    template <class Command>
    TerminalResult<Command> route_command(Command command,
                                          bool (Attempt::*ready)() const = &Attempt::is_live);

    std::mutex mutex_;
    AttachmentTable table_;
};

} // namespace velmor::core::ffi
