#include "ffi/guards/terminal_attachment.h"

#include "ffi/guards/terminal/validation.h"

namespace velmor::core::ffi {
namespace {

using Error = TerminalAttachmentError;
using Event = TerminalAttachmentEvent;
using Phase = TerminalAttachmentPhase;

constexpr std::size_t max_input_bytes = 65'536;
constexpr std::size_t max_end_reason_bytes = 4096;
constexpr std::int32_t max_scroll_lines = 4096;

/// The values of `Subscribe::mode`.
enum SubscribeMode : std::int32_t { Explicit, AutomaticResume };

} // namespace

template <class Record, class Accept>
TerminalResult<Event> ClientTerminalAttachment::route_record(const Record& record, Accept accept) {
    const std::lock_guard lock(mutex_);
    const auto attempt =
        table_.validate_active_route(record.pane_id, record.epoch, record.attachment_id);
    VELMOR_TRY(attempt);
    if (!*attempt)
        return Event::Ignored{};
    return accept(**attempt);
}

template <class Command>
TerminalResult<Command> ClientTerminalAttachment::route_command(Command command,
                                                                bool (Attempt::*ready)() const) {
    const std::lock_guard lock(mutex_);
    const auto attempt =
        table_.validate_active_route(command.pane_id, command.epoch, command.attachment_id);
    VELMOR_TRY(attempt);
    if (!*attempt)
        return std::unexpected(Error::TerminalEnded);
    if (!((*attempt)->*ready)())
        return std::unexpected(Error::InvalidState);
    return command;
}

TerminalResult<Subscribe> ClientTerminalAttachment::begin_subscribe(std::string pane_id,
                                                                    std::uint64_t epoch,
                                                                    std::uint32_t rows,
                                                                    std::uint32_t cols) {
    if (!valid_geometry(rows, cols))
        return std::unexpected(Error::InvalidDimensions);
    const std::lock_guard lock(mutex_);
    const auto id = table_.issue(pane_id, epoch);
    VELMOR_TRY(id);
    return Subscribe{.pane_id = std::move(pane_id),
                     .epoch = epoch,
                     .attachment_id = *id,
                     .rows = rows,
                     .cols = cols,
                     .mode = Explicit};
}

TerminalResult<Subscribe>
ClientTerminalAttachment::begin_resume(std::string pane_id, std::uint64_t epoch, std::uint32_t rows,
                                       std::uint32_t cols, const CatalogSnapshot& catalog) {
    if (!can_resume(catalog, pane_id, epoch))
        return std::unexpected(Error::WrongRoute);
    auto subscribe = begin_subscribe(std::move(pane_id), epoch, rows, cols);
    VELMOR_TRY(subscribe);
    subscribe->mode = AutomaticResume;
    subscribe->catalog_snapshot_seq = catalog.snapshot_seq;
    return subscribe;
}

TerminalResult<>
ClientTerminalAttachment::record_subscribe_sequence(std::uint64_t attachment_id,
                                                    std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    const auto attempt = table_.track_request(
        attachment_id, request_sequence, [](const Attempt& it) { return !it.subscribe_sequence; });
    VELMOR_TRY(attempt);
    (*attempt)->subscribe_sequence = request_sequence;
    return {};
}

TerminalResult<Event> ClientTerminalAttachment::accept_attached(const TerminalAttached& attached) {
    return route_record(attached, [&](Attempt& attempt) -> TerminalResult<Event> {
        if (attempt.phase != Phase::Pending)
            return std::unexpected(Error::InvalidState);
        if (attempt.subscribe_sequence != attached.in_reply_to) {
            table_.remove_attempt(attached.attachment_id);
            return std::unexpected(Error::WrongRequestSequence);
        }
        // The subscribe stays outstanding: the first viewport answers it a second time.
        attempt.phase = Phase::AwaitingFirstFull;
        return Event::AwaitingFirstFull{attempt.route};
    });
}

Event ClientTerminalAttachment::accept_subscribe_error(std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    const Attempt* attempt = table_.find_by_request(request_sequence);
    if (!attempt || attempt->phase != Phase::Pending)
        return Event::Ignored{};
    return table_.end_attempt(*attempt);
}

TerminalResult<Event> ClientTerminalAttachment::accept_ended(const TerminalEnded& ended) {
    return route_record(ended, [&](const Attempt& attempt) -> TerminalResult<Event> {
        if (ended.reason.size() > max_end_reason_bytes)
            return std::unexpected(Error::EndReasonTooLong);
        return table_.end_attempt(attempt);
    });
}

TerminalResult<Unsubscribe>
ClientTerminalAttachment::cancel_attachment(std::string pane_id, std::uint64_t epoch,
                                            std::uint64_t attachment_id) {
    const std::lock_guard lock(mutex_);
    const Attempt* attempt =
        table_.validate_active_route(pane_id, epoch, attachment_id).value_or(nullptr);
    if (!attempt)
        return std::unexpected(Error::WrongRoute);
    if (attempt->phase != Phase::Pending)
        return std::unexpected(Error::InvalidState);
    // An active attachment always owes its unsubscribe.
    return **table_.unsubscribe(std::move(pane_id), epoch, attachment_id);
}

TerminalResult<std::optional<Unsubscribe>>
ClientTerminalAttachment::end_local_failure(std::string pane_id, std::uint64_t epoch,
                                            std::uint64_t attachment_id) {
    const std::lock_guard lock(mutex_);
    return table_.unsubscribe(std::move(pane_id), epoch, attachment_id);
}

TerminalResult<Input> ClientTerminalAttachment::make_input(std::string pane_id, std::uint64_t epoch,
                                                           std::uint64_t attachment_id,
                                                           Bytes bytes) {
    if (bytes.size() > max_input_bytes)
        return std::unexpected(Error::InputTooLarge);
    return route_command(Input{std::move(pane_id), epoch, attachment_id, std::move(bytes)});
}

TerminalResult<Resize> ClientTerminalAttachment::make_resize(std::string pane_id,
                                                             std::uint64_t epoch,
                                                             std::uint64_t attachment_id,
                                                             std::uint32_t rows,
                                                             std::uint32_t cols) {
    if (!valid_geometry(rows, cols))
        return std::unexpected(Error::InvalidDimensions);
    return route_command(Resize{std::move(pane_id), epoch, attachment_id, rows, cols});
}

TerminalResult<TerminalScroll> ClientTerminalAttachment::make_scroll(std::string pane_id,
                                                                     std::uint64_t epoch,
                                                                     std::uint64_t attachment_id,
                                                                     std::int32_t lines) {
    if (lines < -max_scroll_lines || lines > max_scroll_lines)
        return std::unexpected(Error::InvalidScroll);
    return route_command(TerminalScroll{std::move(pane_id), epoch, attachment_id, lines});
}

TerminalResult<std::uint64_t> ClientTerminalAttachment::attachment_id(std::uint64_t attachment_id) {
    if (!active_phase(attachment_id))
        return std::unexpected(Error::WrongRoute);
    return attachment_id;
}

std::optional<Phase> ClientTerminalAttachment::active_phase(std::uint64_t attachment_id) {
    const std::lock_guard lock(mutex_);
    const Attempt* attempt = table_.find(attachment_id);
    return attempt ? std::optional(attempt->phase) : std::nullopt;
}

std::uint32_t ClientTerminalAttachment::active_attachment_count() {
    const std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(table_.active_count());
}

TerminalResult<Event> ClientTerminalAttachment::accept_output(TerminalOutput output) {
    return route_record(output, [&](Attempt& attempt) -> TerminalResult<Event> {
        if (const auto checked = check_output(attempt, output); !checked) {
            table_.remove_attempt(output.attachment_id);
            return std::unexpected(checked.error());
        }
        const bool became_live = !attempt.is_live();
        attempt.phase = Phase::Live;
        attempt.next_output_sequence = output.sequence + 1;
        return Event::Output{std::move(output), became_live};
    });
}

TerminalResult<> ClientTerminalAttachment::record_scroll_sequence(std::uint64_t attachment_id,
                                                                  std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    const auto attempt = table_.track_request(attachment_id, request_sequence,
                                              [](const Attempt& it) { return it.is_live(); });
    VELMOR_TRY(attempt);
    (*attempt)->scroll_sequences.insert(request_sequence);
    return {};
}

TerminalResult<Event> ClientTerminalAttachment::accept_viewport(TerminalViewport viewport) {
    if (!valid_viewport(viewport))
        return std::unexpected(Error::InvalidState);
    return route_record(viewport, [&](Attempt& attempt) -> TerminalResult<Event> {
        const std::uint64_t request = viewport.in_reply_to;
        if (!attempt.is_live() || (request == 0 && !attempt.initialized))
            return std::unexpected(Error::InvalidState);
        if (request == attempt.subscribe_sequence) {
            if (attempt.initialized)
                return std::unexpected(Error::WrongRequestSequence);
            attempt.initialized = true;
        } else if (request != 0 && attempt.scroll_sequences.erase(request) == 0) {
            return std::unexpected(Error::WrongRequestSequence);
        }
        table_.retire_request(request);
        return Event::Viewport{std::move(viewport)};
    });
}

TerminalResult<TerminalHistoryRequest>
ClientTerminalAttachment::make_history_request(std::string pane_id, std::uint64_t epoch,
                                               std::uint64_t attachment_id) {
    return route_command(TerminalHistoryRequest{std::move(pane_id), epoch, attachment_id},
                         &Attempt::can_read_history);
}

TerminalResult<> ClientTerminalAttachment::record_history_sequence(std::uint64_t attachment_id,
                                                                   std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    const auto attempt = table_.track_request(
        attachment_id, request_sequence, [](const Attempt& it) { return it.can_read_history(); });
    VELMOR_TRY(attempt);
    (*attempt)->history.emplace(request_sequence);
    return {};
}

TerminalResult<Event> ClientTerminalAttachment::accept_history(TerminalHistory history) {
    return route_record(history, [&](Attempt& attempt) -> Event {
        if (!attempt.awaits_history(history.in_reply_to))
            return Event::Ignored{};
        auto settled = attempt.history->add(std::move(history));
        if (!settled)
            return Event::Ignored{};
        table_.retire_history(attempt);
        return Event::History{std::move(*settled)};
    });
}

Event ClientTerminalAttachment::accept_history_error(std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    Attempt* attempt = table_.find_by_request(request_sequence);
    if (!attempt || !attempt->awaits_history(request_sequence))
        return Event::Ignored{};
    TerminalHistory history = attempt->history->unavailable(attempt->route);
    table_.retire_history(*attempt);
    return Event::History{std::move(history)};
}

void ClientTerminalAttachment::cancel_history_request(std::uint64_t attachment_id,
                                                      std::uint64_t request_sequence) {
    const std::lock_guard lock(mutex_);
    Attempt* attempt = table_.find(attachment_id);
    if (attempt && attempt->awaits_history(request_sequence))
        table_.retire_history(*attempt);
}

} // namespace velmor::core::ffi
