#include "VelmorKit/Terminal/TerminalViewModel.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace velmor {
namespace {

TerminalViewModel::Functions requireAll(TerminalViewModel::Functions functions) {
    const std::pair<bool, const char*> members[] = {
        {bool(functions.beginAttachment), "beginAttachment"},
        {bool(functions.acceptFrame), "acceptFrame"},
        {bool(functions.sendInput), "sendInput"},
        {bool(functions.sendResize), "sendResize"},
        {bool(functions.sendScroll), "sendScroll"},
        {bool(functions.endAttachment), "endAttachment"},
        {bool(functions.failAttachment), "failAttachment"},
        {bool(functions.sendHistory), "sendHistory"},
        {bool(functions.cancelHistory), "cancelHistory"},
        {bool(functions.now), "now"},
    };
    for (const auto& [isGiven, name] : members)
        if (!isGiven)
            throw std::invalid_argument(std::string("a terminal view model was given no ") + name);
    return functions;
}

} // namespace

TerminalViewModel::TerminalViewModel(Scheduler& scheduler, std::string paneId, std::uint64_t epoch,
                                     Functions functions, Duration returnToNewestTimeout)
    : paneId_(std::move(paneId)), epoch_(epoch), functions_(requireAll(std::move(functions))),
      history_(scheduler, functions_.sendHistory, functions_.cancelHistory),
      scroller_(scheduler, returnToNewestTimeout, functions_.sendScroll, history_,
                {.route = route_,
                 .didReceiveFirstFull = didReceiveFirstFull,
                 .isTransportWritable = isTransportWritable,
                 .input = input_,
                 .channelDropped = [this] { return channelDropped(); }},
                {.atNewest = confirmedAtNewest,
                 .isReturningToNewest = isReturningToNewest,
                 .lastViewportSequence = lastConfirmedViewportSequence,
                 .viewportChanged = [this] { return call(onViewportChanged); }},
                lifetime_),
      submissions_(scheduler, lifetime_) {}

TerminalViewModel::~TerminalViewModel() {
    // Otherwise the session would count the attachment as open until the session ends.
    if (const std::optional<TerminalAttachmentRoute> route = std::exchange(route_, std::nullopt)) {
        functions_.endAttachment(*route);
    }
}

bool TerminalViewModel::subscribe(std::uint32_t rows, std::uint32_t cols) {
    if (!isTransportWritable.value() || route_ || isExited.value() || isUnavailable.value()) {
        return false;
    }
    scroller_.resetViewport(true);
    const auto alive = lifetime_.watch();
    const TerminalAttachResult attached = functions_.beginAttachment(rows, cols);
    if (!alive) {
        return false;
    }
    if (!attached) {
        // A refusal for the number of terminals open loses nothing: the view says so, and no
        // reconnect period begins (one already running goes on).
        const bool tooMany = attached.error() == TerminalAttachRefusal::tooManyTerminals;
        isRefusedForTooManyTerminals = tooMany;
        if (!tooMany) {
            beginReconnecting();
        }
        return false;
    }
    isRefusedForTooManyTerminals = false;
    route_ = *attached;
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
            scroller_.resetViewport(true);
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
    if (!alive) {
        return;
    }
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
        scroller_.resetViewport(false);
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
    scroller_.resetViewport(true);
    isAwaitingFirstFull = false;
    isRefusedForTooManyTerminals = false;
    input_.setHasAuthority(false);
    submissions_.settle(TerminalSubmissionOutcome::unknown());
}

void TerminalViewModel::apply(const Pane& pane) {
    if (pane.paneId != paneId_ || pane.epoch != epoch_) {
        return;
    }
    // Observers hear of the end once the model is finished with it: one may close the pane.
    const UpdateGroup group;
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
    const UpdateGroup group;
    isUnavailable = true;
    finishPermanently();
}

bool TerminalViewModel::submitDraft(const std::string& text, const SendFrame& send,
                                    SubmissionCompletion completion) {
    if (!input_.acceptsInput() || !route_ || !didReceiveFirstFull.value() ||
        !submissions_.admits(text)) {
        return false;
    }
    const auto alive = lifetime_.watch();
    history_.endBrowsing();
    if (!alive || !route_) {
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
    scroller_.resetViewport(true);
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
        isRefusedForTooManyTerminals = false;
    }
    if (!call(onReconnectStateChange)) {
        return;
    }
    scroller_.resetViewport(true);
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

void TerminalViewModel::acceptViewport(const TerminalViewport& viewport) {
    if (!route_ || viewport.paneId != paneId_ || viewport.epoch != epoch_ ||
        viewport.attachmentId != route_->attachmentId) {
        return;
    }
    scroller_.acceptViewport(viewport);
}

bool TerminalViewModel::showsScrollToNewest() const {
    return input_.acceptsInput() &&
           (history_.isBrowsing() || confirmedAtNewest.value() == std::optional<bool>{false});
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
