#include "VelmorKit/Terminal/TerminalHistoryModel.h"

#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

TerminalHistoryModel::TerminalHistoryModel(Scheduler& scheduler, Request request, Cancel cancel,
                                           Duration deadline)
    : scheduler_(scheduler), request_(std::move(request)), cancel_(std::move(cancel)),
      deadline_(deadline) {}

void TerminalHistoryModel::attach(const TerminalAttachmentRoute& route) {
    if (route_ == route) {
        return;
    }
    cancelRead();
    route_ = route;
    isBrowsing_ = false;
    browsedOffset_ = 0;
    snapshot_ = std::nullopt;
    isDirty_ = true;
    schedule();
}

void TerminalHistoryModel::detach() {
    cancelRead();
    route_.reset();
    isDirty_ = false;
    browsedOffset_ = 0;
    const UpdateGroup group;
    isBrowsing_ = false;
    snapshot_ = std::nullopt;
}

void TerminalHistoryModel::setWritable(bool writable) {
    isWritable_ = writable;
    if (!writable) {
        cancelRead();
    }
}

void TerminalHistoryModel::receive(const TerminalHistory& history) {
    if (!route_ || !outstanding_ || history.inReplyTo != *outstanding_ ||
        history.paneId != route_->paneId || history.epoch != route_->epoch ||
        history.attachmentId != route_->attachmentId) {
        return;
    }
    outstanding_.reset();
    deadlineTask_.cancel();
    if (history.available) {
        snapshot_ = history;
        // A newer snapshot may hold fewer lines than the position browsed in the older one.
        browsedOffset_ = std::min<std::uint64_t>(browsedOffset_, history.returnedLines);
    }
    // Output that came while the read was out is not in this answer, and may be the last for a
    // while: read it now rather than at the next output.
    schedule();
}

void TerminalHistoryModel::schedule() {
    if (!route_ || !isWritable_ || !isDirty_ || isBrowsing() || outstanding_ || !scrollHandler) {
        return;
    }
    const TerminalAttachmentRoute route = *route_;
    const auto alive = lifetime_.watch();
    const std::optional<std::uint64_t> sequence = request_(route);
    if (!alive || !sequence || route_ != route || outstanding_) {
        return; // not written, or the request function re-entered and moved on
    }
    isDirty_ = false;
    outstanding_ = sequence;
    deadlineTask_ = scheduler_.after(deadline_, [this, sequence = *sequence] {
        if (outstanding_ == sequence) {
            cancelRead();
        }
    });
}

bool TerminalHistoryModel::beginBrowsing(std::int32_t lines) {
    if (lines <= 0 || !hasContent() || !scrollHandler) {
        return false;
    }
    browsedOffset_ = 0;
    isBrowsing_ = true;
    scroll(lines);
    return true;
}

void TerminalHistoryModel::endBrowsing() {
    if (!isBrowsing()) {
        return;
    }
    browsedOffset_ = 0;
    isBrowsing_ = false;
    schedule();
}

void TerminalHistoryModel::scroll(std::int32_t lines) {
    if (!isBrowsing()) {
        return;
    }
    // In 64 bits the sum of an offset and any 32-bit step can neither wrap nor saturate.
    const std::int64_t limit = snapshot() ? snapshot()->returnedLines : 0;
    const std::int64_t moved = std::int64_t(browsedOffset_) + lines;
    browsedOffset_ = std::uint64_t(std::clamp<std::int64_t>(moved, 0, limit));
    if (const auto handler = scrollHandler) {
        handler(lines);
    }
}

void TerminalHistoryModel::reportPosition() {
    if (const auto observer = viewportObserver) {
        observer(browsedOffset_ == 0);
    }
}

void TerminalHistoryModel::cancelRead() {
    deadlineTask_.cancel();
    if (const std::optional<std::uint64_t> sequence = std::exchange(outstanding_, std::nullopt)) {
        if (route_) {
            cancel_(*route_, *sequence);
        }
    }
}

bool TerminalHistoryModel::hasContent() const {
    return snapshot() && snapshot()->available && !snapshot()->bytes.empty();
}

} // namespace velmor
