#include "VelmorKit/Terminal/TerminalViewModel.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>
#include <cstdlib>

namespace velmor {

TerminalViewModel::TerminalViewModel(Scheduler& scheduler, std::string paneId, std::uint64_t epoch,
                                     Functions functions, Duration returnToNewestTimeout)
    : scheduler_(scheduler), paneId_(std::move(paneId)), epoch_(epoch),
      functions_(std::move(functions)), returnToNewestTimeout_(returnToNewestTimeout),
      history_(scheduler, functions_.sendHistory, functions_.cancelHistory),
      submissions_(scheduler, lifetime_) {}

bool TerminalViewModel::subscribe(std::uint32_t rows, std::uint32_t cols) {
    if (!isTransportWritable.value() || route_ || isExited.value() || isUnavailable.value()) {
        return false;
    }
    resetViewportState(true);
    const auto alive = lifetime_.watch();
    const std::optional<TerminalAttachmentRoute> route = functions_.beginAttachment(rows, cols);
    if (!alive) {
        return false;
    }
    if (!route) {
        beginReconnecting();
        return false;
    }
    route_ = route;
    geometry = TerminalGeometry{rows, cols};
    pendingGeometry_.reset();
    isAttached = false;
    didReceiveFirstFull = false;
    isAwaitingFirstFull = true;
    input_.setHasAuthority(false);
    return true;
}

void TerminalViewModel::receive(const WireFrame& frame) {
    if (!submissions_.receiveReply(frame)) {
        return;
    }
    const auto alive = lifetime_.watch();
    if (const auto result = functions_.acceptFrame(frame); result && alive) {
        receiveValidated(*result);
    }
}

void TerminalViewModel::receiveValidated(const SessionClient::TerminalFrameResult& result) {
    if (const auto* event = std::get_if<SessionClient::TerminalFrameResult::Event>(&result)) {
        handle(event->event);
    } else {
        channelDropped();
    }
}

void TerminalViewModel::handle(const TerminalAttachmentEvent& event) {
    using Event = TerminalAttachmentEvent;
    if (const auto* awaiting = std::get_if<Event::AwaitingFirstFull>(&event)) {
        if (matches(awaiting->route)) {
            isAttached = true;
        }
    } else if (const auto* output = std::get_if<Event::Output>(&event)) {
        handleOutput(output->output, output->becameLive);
    } else if (const auto* viewport = std::get_if<Event::Viewport>(&event)) {
        acceptViewport(viewport->viewport);
    } else if (const auto* history = std::get_if<Event::History>(&event)) {
        history_.receive(history->history);
    } else if (const auto* ended = std::get_if<Event::Ended>(&event)) {
        if (matches(ended->route)) {
            route_.reset();
            pendingGeometry_.reset();
            resetViewportState(true);
            isAttached = false;
            isAwaitingFirstFull = false;
            if (beginReconnecting()) {
                call(onEnded);
            }
        }
    }
}

void TerminalViewModel::handleOutput(const TerminalOutput& output, bool becameLive) {
    if (!route_ || output.paneId != paneId_ || output.epoch != epoch_ ||
        output.attachmentId != route_->attachmentId) {
        return;
    }
    const TerminalAttachmentRoute route = *route_;
    const auto alive = lifetime_.watch();
    lastConfirmedFrameAt = functions_.now();

    const TerminalGeometry own{output.rows, output.cols};
    TerminalGeometry resolved = own;
    if (becameLive) {
        std::optional<TerminalGeometry> target;
        if (isTransportWritable.value() && currentSurfaceGeometry) {
            target = currentSurfaceGeometry();
        }
        if (!target) {
            target = pendingGeometry_;
        }
        if (target && *target != own && isTransportWritable.value()) {
            const bool resized = functions_.sendResize(route, target->rows, target->columns);
            if (!alive) {
                return;
            }
            if (resized) {
                resolved = *target;
            } else if (isTransportWritable.value()) {
                channelDropped();
                return;
            }
        }
    }
    if (route_ != route) {
        return;
    }
    pendingGeometry_.reset();
    geometry = resolved;

    if (becameLive) {
        VelmorTrace::mark("first_full");
        {
            const UpdateGroup group;
            didReceiveFirstFull = true;
            isAttached = true;
            isReconnecting = false;
            reconnectingSince = std::nullopt;
            isAwaitingFirstFull = false;
        }
        input_.setHasAuthority(true);
        if (!call(onReconnectStateChange)) {
            return;
        }
    }
    if (!output.full && !didReceiveFirstFull.value()) {
        return;
    }

    isApplyingFullOutput_ = output.full;
    if (const auto deliver = onOutput) {
        deliver(output.bytes, output.full, own);
        if (!alive) {
            return;
        }
    }
    history_.setDirty();
    history_.schedule();
    isApplyingFullOutput_ = false;

    if (route_ == route && pendingGeometry_ && isTransportWritable.value()) {
        const TerminalGeometry held = *std::exchange(pendingGeometry_, std::nullopt);
        if (held != geometry.value()) {
            surfaceResized(held.rows, held.columns);
        }
    }
}

void TerminalViewModel::setTransportWritable(bool writable) {
    const bool becameWritable = writable && !isTransportWritable.value();
    isTransportWritable = writable;
    input_.setTransportWritable(writable);
    history_.setWritable(writable);
    if (!writable) {
        pendingGeometry_.reset();
        resetViewportState(false);
        if (!submissions_.settle(TerminalSubmissionOutcome::unknown())) {
            return;
        }
    }
    if (becameWritable && route_ && didReceiveFirstFull.value() && currentSurfaceGeometry) {
        if (const std::optional<TerminalGeometry> size = currentSurfaceGeometry()) {
            surfaceResized(size->rows, size->columns);
        }
    }
}

void TerminalViewModel::surfaceResized(std::uint32_t rows, std::uint32_t cols) {
    if (!isTransportWritable.value()) {
        return;
    }
    if (route_ && didReceiveFirstFull.value() && !isApplyingFullOutput_) {
        const TerminalAttachmentRoute route = *route_;
        const auto alive = lifetime_.watch();
        const bool resized = functions_.sendResize(route, rows, cols);
        if (!alive) {
            return;
        }
        if (resized) {
            if (route_ == route) {
                geometry = TerminalGeometry{rows, cols};
                pendingGeometry_.reset();
            }
        } else if (isTransportWritable.value()) {
            channelDropped();
        }
        return;
    }
    pendingGeometry_ = TerminalGeometry{rows, cols};
}

bool TerminalViewModel::sendSurfaceInput(ByteSpan bytes) {
    // Over the bound, the guard would refuse the frame and end the attachment, while the view
    // stayed as if live; such input is refused here instead.
    if (!isTransportWritable.value() || !route_ || !didReceiveFirstFull.value() || bytes.empty() ||
        bytes.size() > maximumInputBytes) {
        return false;
    }
    const TerminalAttachmentRoute route = *route_;
    return functions_.sendInput(route, bytes);
}

void TerminalViewModel::surfaceFailed() {
    if (route_) {
        const TerminalAttachmentRoute route = *route_;
        const auto alive = lifetime_.watch();
        functions_.failAttachment(route);
        if (!alive) {
            return;
        }
    }
    channelDropped();
}

void TerminalViewModel::close() {
    if (const std::optional<TerminalAttachmentRoute> route = std::exchange(route_, std::nullopt)) {
        const auto alive = lifetime_.watch();
        functions_.endAttachment(*route);
        if (!alive) {
            return;
        }
    }
    isAttached = false;
    pendingGeometry_.reset();
    resetViewportState(true);
    isAwaitingFirstFull = false;
    input_.setHasAuthority(false);
    submissions_.settle(TerminalSubmissionOutcome::unknown());
}

void TerminalViewModel::apply(const Pane& pane) {
    if (pane.paneId != paneId_ || pane.epoch != epoch_) {
        return;
    }
    exit = pane.exit;
    if (pane.exit) {
        isExited = true;
        finishPermanently();
    }
}

void TerminalViewModel::routeBecameUnavailable() {
    if (isExited.value() || isUnavailable.value()) {
        return;
    }
    isUnavailable = true;
    finishPermanently();
}

bool TerminalViewModel::submitDraft(const std::string& text, const SendFrame& send,
                                    SubmissionCompletion completion) {
    if (!input_.acceptsInput() || !route_ || !didReceiveFirstFull.value() ||
        !submissions_.admits(text)) {
        return false;
    }
    history_.endBrowsing();
    if (!route_) {
        return false;
    }
    return submissions_.submit(*route_, text, send, std::move(completion));
}

std::optional<MediaRoute> TerminalViewModel::mediaRoute() const {
    if (!input_.acceptsInput() || !didReceiveFirstFull.value() || !route_) {
        return std::nullopt;
    }
    MediaRoute route;
    route.paneId = route_->paneId;
    route.epoch = route_->epoch;
    route.attachmentId = route_->attachmentId;
    return route;
}

bool TerminalViewModel::matches(const TerminalAttachmentRoute& route) const {
    return route_ && *route_ == route;
}

bool TerminalViewModel::channelDropped() {
    route_.reset();
    pendingGeometry_.reset();
    resetViewportState(true);
    isAttached = false;
    isAwaitingFirstFull = false;
    return beginReconnecting() && call(onEnded);
}

bool TerminalViewModel::beginReconnecting() {
    if (!submissions_.settle(TerminalSubmissionOutcome::unknown())) {
        return false;
    }
    if (isExited.value() || isUnavailable.value()) {
        input_.setHasAuthority(false);
        return true;
    }
    if (!isReconnecting.value()) {
        const UpdateGroup group;
        reconnectAttempt = reconnectAttempt.value() + 1;
        reconnectingSince = functions_.now();
        isReconnecting = true;
    }
    input_.setHasAuthority(false);
    return call(onReconnectStateChange);
}

void TerminalViewModel::finishPermanently() {
    {
        const UpdateGroup group;
        isReconnecting = false;
        reconnectingSince = std::nullopt;
    }
    if (!call(onReconnectStateChange)) {
        return;
    }
    resetViewportState(true);
    if (const std::optional<TerminalAttachmentRoute> route = std::exchange(route_, std::nullopt)) {
        const auto alive = lifetime_.watch();
        functions_.endAttachment(*route);
        if (!alive) {
            return;
        }
    }
    isAttached = false;
    isAwaitingFirstFull = false;
    pendingGeometry_.reset();
    input_.setHasAuthority(false);
    // Settled once input is refused, so that its completion can't start another submission.
    if (submissions_.settle(TerminalSubmissionOutcome::unknown())) {
        call(onEnded);
    }
}

void TerminalViewModel::surfaceScrolled(std::int32_t lines) {
    if (!input_.acceptsInput() || !route_ || !didReceiveFirstFull.value() || lines == 0) {
        return;
    }
    const TerminalAttachmentRoute route = *route_;
    cancelScrollToNewest();
    if (history_.isBrowsing()) {
        // Through the history model, which keeps the browsed position that a gesture's end reports.
        history_.scroll(lines);
        return;
    }
    if (lines > 0 && confirmedAtNewest.value() == true &&
        maxViewportOffsetFromBottom_.value_or(0) != 0 && !scrollRequestInFlight_ &&
        history_.beginBrowsing(lines)) {
        return;
    }
    if (!enqueueScroll(lines)) {
        channelDropped();
        return;
    }
    if (!scrollRequestInFlight_) {
        sendNextQueuedScroll(route);
    }
}

bool TerminalViewModel::enqueueScroll(std::int32_t lines) {
    // In 64 bits: the magnitude of the lowest 32-bit count does not fit in 32.
    std::int64_t remaining = lines;
    if (hasQueuedScroll() && (queuedScrollRuns_.back() > 0) == (remaining > 0)) {
        std::int32_t& last = queuedScrollRuns_.back();
        const std::int64_t room = maximumScrollRun - std::abs(std::int64_t{last});
        const std::int64_t taken = std::min(room, std::abs(remaining));
        const std::int64_t signedTaken = remaining > 0 ? taken : -taken;
        last = static_cast<std::int32_t>(last + signedTaken);
        remaining -= signedTaken;
    }
    while (remaining != 0) {
        if (queuedScrollRuns_.size() - queuedScrollRunIndex_ >= maximumPendingScrollRuns) {
            return false;
        }
        const std::int64_t run =
            std::clamp<std::int64_t>(remaining, -maximumScrollRun, maximumScrollRun);
        queuedScrollRuns_.push_back(static_cast<std::int32_t>(run));
        remaining -= run;
    }
    return true;
}

std::optional<std::int32_t> TerminalViewModel::nextQueuedScroll() {
    if (!hasQueuedScroll()) {
        return std::nullopt;
    }
    const std::int32_t run = queuedScrollRuns_[queuedScrollRunIndex_++];
    if (queuedScrollRunIndex_ == queuedScrollRuns_.size()) {
        queuedScrollRuns_.clear();
        queuedScrollRunIndex_ = 0;
    } else if (queuedScrollRunIndex_ >= 64) {
        // Compacted only now and then, so a long fling does not shift the list at every send.
        queuedScrollRuns_.erase(queuedScrollRuns_.begin(),
                                queuedScrollRuns_.begin() +
                                    static_cast<std::ptrdiff_t>(queuedScrollRunIndex_));
        queuedScrollRunIndex_ = 0;
    }
    return run;
}

bool TerminalViewModel::sendNextQueuedScroll(const TerminalAttachmentRoute& route) {
    const std::optional<std::int32_t> run = nextQueuedScroll();
    if (!run) {
        return true;
    }
    const auto alive = lifetime_.watch();
    const std::optional<std::uint64_t> sequence = functions_.sendScroll(route, *run);
    if (!alive) {
        return false;
    }
    if (!sequence) {
        if (isTransportWritable.value()) {
            return channelDropped();
        }
        resetViewportState(true);
        return true;
    }
    scrollRequestInFlight_ = sequence;
    scrollGestureRequest_ = sequence;
    viewportObserverWaitsForOlder_ = *run > 0;
    if (!scrollInteractionActive_) {
        pendingViewportRequest_ = sequence;
        viewportCompletionWaitsForQueue_ = hasQueuedScroll();
    }
    return true;
}

void TerminalViewModel::acceptViewport(const TerminalViewport& viewport) {
    if (!route_ || viewport.paneId != paneId_ || viewport.epoch != epoch_ ||
        viewport.attachmentId != route_->attachmentId) {
        return;
    }
    const TerminalAttachmentRoute route = *route_;
    if (isTransportWritable.value()) {
        history_.attach(route);
    }
    viewportOffsetFromBottom_ = viewport.offsetFromBottom;
    maxViewportOffsetFromBottom_ = viewport.maxOffsetFromBottom;
    confirmedAtNewest = viewport.offsetFromBottom == 0;
    if (viewport.offsetFromBottom != 0) {
        viewportObserverWaitsForOlder_ = false;
    }
    if (viewport.inReplyTo != 0) {
        lastConfirmedViewportSequence = viewport.inReplyTo;
    }
    if (!call(onViewportChanged) || route_ != route) {
        return;
    }
    if (pendingViewportRequest_ == viewport.inReplyTo) {
        pendingViewportRequest_.reset();
    }
    if (scrollRequestInFlight_ == viewport.inReplyTo) {
        scrollRequestInFlight_.reset();
        if (!isReturningToNewest.value() && hasQueuedScroll()) {
            if (!sendNextQueuedScroll(route)) {
                return;
            }
        } else if (!isReturningToNewest.value()) {
            viewportCompletionWaitsForQueue_ = false;
        }
    }
    if (route_ != route) {
        return;
    }
    if (isReturningToNewest.value() && !scrollRequestInFlight_) {
        if (confirmedAtNewest.value() == true) {
            clearReturnToNewestIntent();
            viewportCompletionWaitsForQueue_ = false;
        } else if (!returnToNewestProgressOffset_ ||
                   viewport.offsetFromBottom < *returnToNewestProgressOffset_) {
            if (!sendNextReturnToNewest(route)) {
                return;
            }
        }
    }
    if (viewportObserver_ && !isReturningToNewest.value() && !viewportCompletionWaitsForQueue_ &&
        !pendingViewportRequest_ && !scrollRequestInFlight_) {
        notifyViewportObserver();
    }
}

void TerminalViewModel::notifyViewportObserver() {
    if (!confirmedAtNewest.value() || !viewportObserver_) {
        return;
    }
    if (*confirmedAtNewest.value()) {
        if (viewportObserverWaitsForOlder_) {
            return;
        }
        const auto observer = std::exchange(viewportObserver_, nullptr);
        observer(true);
        return;
    }
    const auto observer = viewportObserver_; // a copy: it may replace itself
    observer(false);
}

void TerminalViewModel::scrollInteractionBegan() {
    history_.viewportObserver = nullptr;
    cancelScrollToNewest();
    scrollInteractionActive_ = true;
    scrollGestureRequest_.reset();
    viewportObserver_ = nullptr;
    viewportCompletionWaitsForQueue_ = false;
}

void TerminalViewModel::scrollInteractionEnded(
    std::function<void(std::optional<bool>)> completion) {
    scrollInteractionActive_ = false;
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
    if (hasQueuedScroll()) {
        viewportCompletionWaitsForQueue_ = true;
        scrollGestureRequest_.reset();
        return;
    }
    viewportCompletionWaitsForQueue_ = false;
    const std::optional<std::uint64_t> awaited =
        scrollGestureRequest_
            ? scrollGestureRequest_
            : (pendingViewportRequest_ ? pendingViewportRequest_ : scrollRequestInFlight_);
    if (!awaited) {
        notifyViewportObserver();
        return;
    }
    scrollGestureRequest_.reset();
    if (awaited == lastConfirmedViewportSequence.value() && awaited != scrollRequestInFlight_) {
        pendingViewportRequest_.reset();
        notifyViewportObserver();
    } else {
        pendingViewportRequest_ = awaited;
    }
}

void TerminalViewModel::scrollToNewest() {
    history_.endBrowsing();
    if (!input_.acceptsInput()) {
        return;
    }
    if (!history_.isBrowsing() && confirmedAtNewest.value() != false) {
        return;
    }
    if (!route_ || viewportOffsetFromBottom_.value_or(0) == 0 || isReturningToNewest.value()) {
        return;
    }
    const TerminalAttachmentRoute route = *route_;
    queuedScrollRuns_.clear();
    queuedScrollRunIndex_ = 0;
    viewportObserver_ = nullptr;
    viewportCompletionWaitsForQueue_ = false;
    isReturningToNewest = true;
    // The offset in steps of one run, rounded up, at most 256; 64-bit all the way.
    returnToNewestRemainingSteps_ =
        static_cast<int>(std::min<std::uint64_t>(255, (*viewportOffsetFromBottom_ - 1) >> 12)) + 1;
    armReturnToNewestDeadline(route);
    if (!scrollRequestInFlight_) {
        sendNextReturnToNewest(route);
    }
}

bool TerminalViewModel::sendNextReturnToNewest(const TerminalAttachmentRoute& route) {
    if (!input_.acceptsInput() || returnToNewestRemainingSteps_ <= 0) {
        cancelScrollToNewest();
        return true;
    }
    if (!enqueueScroll(-maximumScrollRun)) {
        return true;
    }
    --returnToNewestRemainingSteps_;
    returnToNewestProgressOffset_ = viewportOffsetFromBottom_;
    armReturnToNewestDeadline(route);
    return sendNextQueuedScroll(route);
}

void TerminalViewModel::armReturnToNewestDeadline(const TerminalAttachmentRoute& route) {
    returnToNewestDeadline_.cancel();
    // The task dies with the model, so `this` outlives it.
    returnToNewestDeadline_ = scheduler_.after(returnToNewestTimeout_, [this, route] {
        if (matches(route)) {
            cancelScrollToNewest();
        }
    });
}

void TerminalViewModel::cancelScrollToNewest() {
    viewportObserver_ = nullptr;
    viewportCompletionWaitsForQueue_ = false;
    if (isReturningToNewest.value()) {
        clearReturnToNewestIntent();
    }
}

void TerminalViewModel::clearReturnToNewestIntent() {
    isReturningToNewest = false;
    returnToNewestProgressOffset_.reset();
    returnToNewestRemainingSteps_ = 0;
    returnToNewestDeadline_.cancel();
}

bool TerminalViewModel::showsScrollToNewest() const {
    return input_.acceptsInput() &&
           (history_.isBrowsing() || confirmedAtNewest.value() == std::optional<bool>{false});
}

void TerminalViewModel::resetViewportState(bool clearHistory) {
    if (clearHistory) {
        history_.detach();
    }
    clearReturnToNewestIntent();
    const UpdateGroup group;
    viewportOffsetFromBottom_.reset();
    maxViewportOffsetFromBottom_.reset();
    confirmedAtNewest = std::nullopt;
    lastConfirmedViewportSequence = std::nullopt;
    viewportObserverWaitsForOlder_ = false;
    pendingViewportRequest_.reset();
    viewportObserver_ = nullptr;
    scrollGestureRequest_.reset();
    scrollRequestInFlight_.reset();
    queuedScrollRuns_.clear();
    queuedScrollRunIndex_ = 0;
    scrollInteractionActive_ = false;
    viewportCompletionWaitsForQueue_ = false;
}

bool TerminalViewModel::call(const std::function<void()>& callback) const {
    // A copy: the callback may replace itself, or destroy the model that holds it.
    const std::function<void()> copy = callback;
    if (!copy) {
        return true;
    }
    const auto alive = lifetime_.watch();
    copy();
    return static_cast<bool>(alive);
}

} // namespace velmor
