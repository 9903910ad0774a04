#include "ffi/guards/terminal/history_read.h"

#include <utility>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_chunk_bytes = 16 * 1024;
constexpr std::size_t max_history_bytes = 1024 * 1024;
constexpr std::uint32_t max_lines = 1000;

} // namespace

std::optional<TerminalHistory> HistoryRead::add(TerminalHistory chunk) {
    if (!takes(chunk))
        return unavailable({std::move(chunk.pane_id), chunk.epoch, chunk.attachment_id});

    if (partial_history_) {
        auto& bytes = partial_history_->bytes;
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        partial_history_->complete = chunk.complete;
    } else {
        partial_history_ = std::move(chunk);
    }
    if (!partial_history_->complete)
        return std::nullopt;
    return std::exchange(partial_history_, std::nullopt);
}

TerminalHistory HistoryRead::unavailable(TerminalAttachmentRoute route) const {
    return {.in_reply_to = sequence_,
            .pane_id = std::move(route.pane_id),
            .epoch = route.epoch,
            .attachment_id = route.attachment_id,
            .available = false,
            .complete = true};
}

bool HistoryRead::takes(const TerminalHistory& chunk) const {
    if (!chunk.available || chunk.bytes.size() > max_chunk_bytes ||
        chunk.returned_lines > max_lines || (chunk.bytes.empty() && !chunk.complete))
        return false;
    if (!partial_history_)
        return chunk.offset == 0;
    const std::size_t assembled = partial_history_->bytes.size();
    return chunk.offset == assembled && chunk.returned_lines == partial_history_->returned_lines &&
           chunk.limited == partial_history_->limited &&
           assembled + chunk.bytes.size() <= max_history_bytes;
}

} // namespace velmor::core::ffi
