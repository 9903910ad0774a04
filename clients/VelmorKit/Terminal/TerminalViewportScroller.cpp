#include "VelmorKit/Terminal/TerminalViewportScroller.h"

#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>
#include <cstdlib>

namespace velmor {

TerminalViewportScroller::TerminalViewportScroller(Scheduler& scheduler,
                                                   Duration returnToNewestTimeout,
                                                   SendScroll sendScroll,
                                                   TerminalHistoryModel& history,
                                                   Attachment attachment, Confirmed confirmed,
                                                   const Lifetime& owner)
    : scheduler_(scheduler), returnToNewestTimeout_(returnToNewestTimeout),
      sendScroll_(std::move(sendScroll)), history_(history), attachment_(std::move(attachment)),
      confirmed_(std::move(confirmed)), owner_(owner) {}

void TerminalViewportScroller::surfaceScrolled(std::int32_t lines) {
    if (!attachment_.input.acceptsInput() || !attachment_.route ||
        !attachment_.didReceiveFirstFull.value() || lines == 0) {
        return;
    }
    const TerminalAttachmentRoute route = *attachment_.route;
    cancelScrollToNewest();
    if (history_.isBrowsing()) {
        // Through the history model, which keeps the browsed position that a gesture's end reports.
        history_.scroll(lines);
        return;
    }
    if (lines > 0 && confirmed_.atNewest.value() == true && maxOffsetFromBottom_.value_or(0) != 0 &&
        !requestInFlight_ && history_.beginBrowsing(lines)) {
        return;
    }
    if (!enqueue(lines)) {
        attachment_.channelDropped();
        return;
    }
    if (!requestInFlight_) {
        sendNextQueuedRun(route);
    }
}

bool TerminalViewportScroller::enqueue(std::int32_t lines) {
    // In 64 bits: the magnitude of the lowest 32-bit count does not fit in 32.
    std::int64_t remaining = lines;
    if (hasQueuedRun() && (queuedRuns_.back() > 0) == (remaining > 0)) {
        std::int32_t& last = queuedRuns_.back();
        const std::int64_t room = maximumRun - std::abs(std::int64_t{last});
        const std::int64_t taken = std::min(room, std::abs(remaining));
        const std::int64_t signedTaken = remaining > 0 ? taken : -taken;
        last = static_cast<std::int32_t>(last + signedTaken);
        remaining -= signedTaken;
    }
    while (remaining != 0) {
        if (queuedRuns_.size() - queuedRunIndex_ >= maximumPendingRuns) {
            return false;
        }
        const std::int64_t run = std::clamp<std::int64_t>(remaining, -maximumRun, maximumRun);
        queuedRuns_.push_back(static_cast<std::int32_t>(run));
        remaining -= run;
    }
    return true;
}

std::optional<std::int32_t> TerminalViewportScroller::nextQueuedRun() {
    if (!hasQueuedRun()) {
        return std::nullopt;
    }
    const std::int32_t run = queuedRuns_[queuedRunIndex_++];
    if (queuedRunIndex_ == queuedRuns_.size()) {
        queuedRuns_.clear();
        queuedRunIndex_ = 0;
    } else if (queuedRunIndex_ >= compactAfterTakenRuns) {
        // Compacted only now and then, so a long fling does not shift the list at every send.
        queuedRuns_.erase(queuedRuns_.begin(),
                          queuedRuns_.begin() + static_cast<std::ptrdiff_t>(queuedRunIndex_));
        queuedRunIndex_ = 0;
    }
    return run;
}

bool TerminalViewportScroller::sendNextQueuedRun(const TerminalAttachmentRoute& route) {
    const std::optional<std::int32_t> run = nextQueuedRun();
    if (!run) {
        return true;
    }
    const auto alive = owner_.watch();
    const std::optional<std::uint64_t> sequence = sendScroll_(route, *run);
    if (!alive) {
        return false;
    }
    if (!sequence) {
        if (attachment_.isTransportWritable.value()) {
            return attachment_.channelDropped();
        }
        resetViewport(true);
        return true;
    }
    requestInFlight_ = sequence;
    gestureRequest_ = sequence;
    observerWaitsForOlder_ = *run > 0;
    if (!interactionActive_) {
        pendingViewportRequest_ = sequence;
        completionWaitsForQueue_ = hasQueuedRun();
    }
    return true;
}

void TerminalViewportScroller::acceptViewport(const TerminalViewport& viewport) {
    const TerminalAttachmentRoute route = *attachment_.route;
    if (attachment_.isTransportWritable.value()) {
        const auto alive = owner_.watch();
        history_.attach(route);
        if (!alive) {
            return;
        }
    }
    offsetFromBottom_ = viewport.offsetFromBottom;
    maxOffsetFromBottom_ = viewport.maxOffsetFromBottom;
    confirmed_.atNewest = viewport.offsetFromBottom == 0;
    if (viewport.offsetFromBottom != 0) {
        observerWaitsForOlder_ = false;
    }
    if (viewport.inReplyTo != 0) {
        confirmed_.lastViewportSequence = viewport.inReplyTo;
    }
    if (!confirmed_.viewportChanged() || attachment_.route != route) {
        return;
    }
    if (pendingViewportRequest_ == viewport.inReplyTo) {
        pendingViewportRequest_.reset();
    }
    if (requestInFlight_ == viewport.inReplyTo) {
        requestInFlight_.reset();
        if (!confirmed_.isReturningToNewest.value() && hasQueuedRun()) {
            if (!sendNextQueuedRun(route)) {
                return;
            }
        } else if (!confirmed_.isReturningToNewest.value()) {
            completionWaitsForQueue_ = false;
        }
    }
    if (attachment_.route != route) {
        return;
    }
    if (confirmed_.isReturningToNewest.value() && !requestInFlight_) {
        if (confirmed_.atNewest.value() == true) {
            clearReturnToNewestIntent();
            completionWaitsForQueue_ = false;
        } else if (!returnToNewestProgressOffset_ ||
                   viewport.offsetFromBottom < *returnToNewestProgressOffset_) {
            if (!sendNextReturnToNewest(route)) {
                return;
            }
        }
    }
    if (viewportObserver_ && !confirmed_.isReturningToNewest.value() && !completionWaitsForQueue_ &&
        !pendingViewportRequest_ && !requestInFlight_) {
        notifyViewportObserver();
    }
}

void TerminalViewportScroller::notifyViewportObserver() {
    if (!confirmed_.atNewest.value() || !viewportObserver_) {
        return;
    }
    if (*confirmed_.atNewest.value()) {
        if (observerWaitsForOlder_) {
            return;
        }
        const auto observer = std::exchange(viewportObserver_, nullptr);
        observer(true);
        return;
    }
    const auto observer = viewportObserver_; // a copy: it may replace itself
    observer(false);
}

void TerminalViewportScroller::scrollInteractionBegan() {
    history_.viewportObserver = nullptr;
    cancelScrollToNewest();
    interactionActive_ = true;
    gestureRequest_.reset();
    viewportObserver_ = nullptr;
    completionWaitsForQueue_ = false;
}

void TerminalViewportScroller::scrollInteractionEnded(Completion completion) {
    interactionActive_ = false;
    if (history_.isBrowsing()) {
        history_.viewportObserver = [completion](bool atNewest) {
            if (completion) {
                completion(atNewest);
            }
        };
        history_.reportPosition();
        return;
    }
    viewportObserver_ = std::move(completion);
    if (hasQueuedRun()) {
        completionWaitsForQueue_ = true;
        gestureRequest_.reset();
        return;
    }
    completionWaitsForQueue_ = false;
    const std::optional<std::uint64_t> awaited =
        gestureRequest_ ? gestureRequest_
                        : (pendingViewportRequest_ ? pendingViewportRequest_ : requestInFlight_);
    if (!awaited) {
        notifyViewportObserver();
        return;
    }
    gestureRequest_.reset();
    if (awaited == confirmed_.lastViewportSequence.value() && awaited != requestInFlight_) {
        pendingViewportRequest_.reset();
        notifyViewportObserver();
    } else {
        pendingViewportRequest_ = awaited;
    }
}

void TerminalViewportScroller::scrollToNewest() {
    const auto alive = owner_.watch();
    history_.endBrowsing();
    if (!alive || !attachment_.input.acceptsInput()) {
        return;
    }
    if (!history_.isBrowsing() && confirmed_.atNewest.value() != false) {
        return;
    }
    if (!attachment_.route || offsetFromBottom_.value_or(0) == 0 ||
        confirmed_.isReturningToNewest.value()) {
        return;
    }
    const TerminalAttachmentRoute route = *attachment_.route;
    queuedRuns_.clear();
    queuedRunIndex_ = 0;
    viewportObserver_ = nullptr;
    completionWaitsForQueue_ = false;
    confirmed_.isReturningToNewest = true;
    // The offset in steps of one run, rounded up, at most 256; 64-bit all the way.
    returnToNewestRemainingSteps_ =
        static_cast<int>(std::min<std::uint64_t>(255, (*offsetFromBottom_ - 1) >> 12)) + 1;
    armReturnToNewestDeadline(route);
    if (!requestInFlight_) {
        sendNextReturnToNewest(route);
    }
}

bool TerminalViewportScroller::sendNextReturnToNewest(const TerminalAttachmentRoute& route) {
    if (!attachment_.input.acceptsInput() || returnToNewestRemainingSteps_ <= 0) {
        cancelScrollToNewest();
        return true;
    }
    if (!enqueue(-maximumRun)) {
        return true;
    }
    --returnToNewestRemainingSteps_;
    returnToNewestProgressOffset_ = offsetFromBottom_;
    armReturnToNewestDeadline(route);
    return sendNextQueuedRun(route);
}

void TerminalViewportScroller::armReturnToNewestDeadline(const TerminalAttachmentRoute& route) {
    returnToNewestDeadline_.cancel();
    // The task dies with the scroller, so `this` outlives it.
    returnToNewestDeadline_ = scheduler_.after(returnToNewestTimeout_, [this, route] {
        if (attachment_.route == route) {
            cancelScrollToNewest();
        }
    });
}

void TerminalViewportScroller::cancelScrollToNewest() {
    viewportObserver_ = nullptr;
    completionWaitsForQueue_ = false;
    if (confirmed_.isReturningToNewest.value()) {
        clearReturnToNewestIntent();
    }
}

void TerminalViewportScroller::clearReturnToNewestIntent() {
    confirmed_.isReturningToNewest = false;
    returnToNewestProgressOffset_.reset();
    returnToNewestRemainingSteps_ = 0;
    returnToNewestDeadline_.cancel();
}

void TerminalViewportScroller::resetViewport(bool clearHistory) {
    if (clearHistory) {
        history_.detach();
    }
    clearReturnToNewestIntent();
    const UpdateGroup group;
    offsetFromBottom_.reset();
    maxOffsetFromBottom_.reset();
    confirmed_.atNewest = std::nullopt;
    confirmed_.lastViewportSequence = std::nullopt;
    observerWaitsForOlder_ = false;
    pendingViewportRequest_.reset();
    viewportObserver_ = nullptr;
    gestureRequest_.reset();
    requestInFlight_.reset();
    queuedRuns_.clear();
    queuedRunIndex_ = 0;
    interactionActive_ = false;
    completionWaitsForQueue_ = false;
}

} // namespace velmor
