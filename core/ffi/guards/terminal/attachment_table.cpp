#include "ffi/guards/terminal/attachment_table.h"

namespace velmor::core::ffi {
namespace {

using Error = TerminalAttachmentError;
using Attempt = AttachmentTable::Attempt;

constexpr std::size_t max_active_attachments = 4;
constexpr std::uint64_t max_attachment_id = 4096;

} // namespace

TerminalResult<std::uint64_t> AttachmentTable::issue(const std::string& pane_id,
                                                     std::uint64_t epoch) {
    if (attempts_.size() >= max_active_attachments)
        return std::unexpected(Error::ActiveAttachmentLimit);
    const std::uint64_t next_attachment_id = consumed_.size() + 1;
    if (next_attachment_id > max_attachment_id)
        return std::unexpected(Error::ConsumedIdLimit);

    const TerminalAttachmentRoute route{pane_id, epoch, next_attachment_id};
    consumed_.push_back({route});
    attempts_.emplace(next_attachment_id, Attempt{route});
    return next_attachment_id;
}

Attempt* AttachmentTable::find(std::uint64_t attachment_id) {
    const auto found = attempts_.find(attachment_id);
    return found == attempts_.end() ? nullptr : &found->second;
}

Attempt* AttachmentTable::find_by_request(std::uint64_t sequence) {
    const auto found = requests_.find(sequence);
    return found == requests_.end() ? nullptr : find(found->second);
}

TerminalResult<Attempt*> AttachmentTable::validate_active_route(std::string_view pane_id,
                                                                std::uint64_t epoch,
                                                                std::uint64_t attachment_id) {
    Attempt* attempt = find(attachment_id);
    const bool known = attempt ? attempt->route.pane_id == pane_id && attempt->route.epoch == epoch
                               : find_consumed(attachment_id) != nullptr;
    if (!known)
        return std::unexpected(Error::WrongRoute);
    return attempt;
}

TerminalResult<Attempt*> AttachmentTable::track_request(std::uint64_t attachment_id,
                                                        std::uint64_t sequence,
                                                        bool (*ready)(const Attempt&)) {
    if (sequence == 0 || requests_.contains(sequence))
        return std::unexpected(Error::WrongRequestSequence);
    Attempt* attempt = find(attachment_id);
    if (!attempt)
        return std::unexpected(Error::WrongRoute);
    if (!ready(*attempt))
        return std::unexpected(Error::InvalidState);
    requests_.emplace(sequence, attachment_id);
    return attempt;
}

void AttachmentTable::retire_history(Attempt& attempt) {
    retire_request(attempt.history->sequence());
    attempt.history.reset();
}

void AttachmentTable::remove_attempt(std::uint64_t attachment_id) {
    std::erase_if(requests_, [&](const auto& request) { return request.second == attachment_id; });
    attempts_.erase(attachment_id);
}

TerminalAttachmentEvent AttachmentTable::end_attempt(const Attempt& attempt) {
    ConsumedRoute& consumed = *find_consumed(attempt.route.attachment_id);
    consumed.release = Release::EndedByHost;
    remove_attempt(consumed.route.attachment_id);
    return TerminalAttachmentEvent::Ended{consumed.route};
}

TerminalResult<std::optional<Unsubscribe>>
AttachmentTable::unsubscribe(std::string pane_id, std::uint64_t epoch,
                             std::uint64_t attachment_id) {
    ConsumedRoute* consumed = find_consumed(attachment_id);
    if (!consumed || consumed->route.pane_id != pane_id || consumed->route.epoch != epoch)
        return std::unexpected(Error::WrongRoute);
    if (consumed->release != Release::Open)
        return std::nullopt;
    consumed->release = Release::Unsubscribed;
    remove_attempt(attachment_id);
    return Unsubscribe{std::move(pane_id), epoch, attachment_id};
}

AttachmentTable::ConsumedRoute* AttachmentTable::find_consumed(std::uint64_t attachment_id) {
    if (attachment_id == 0 || attachment_id > consumed_.size())
        return nullptr;
    return &consumed_[attachment_id - 1];
}

} // namespace velmor::core::ffi
