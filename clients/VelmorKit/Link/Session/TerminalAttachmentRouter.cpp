#include "VelmorKit/Link/Session/TerminalAttachmentRouter.h"

#include "VelmorCoreFFI/Functions.h"

namespace velmor {
namespace {

using TerminalError = CoreError<TerminalAttachmentError>;

TerminalAttachmentRoute routeOf(const auto& record) {
    return {record.paneId, record.epoch, record.attachmentId};
}

} // namespace

TerminalAttachmentRouter::TerminalAttachmentRouter(
    std::unique_ptr<ClientTerminalAttachmentProtocol> terminalAttachments, Session session)
    : terminalAttachments_(std::move(terminalAttachments)), session_(std::move(session)) {}

void TerminalAttachmentRouter::applyGuardError(const TerminalError& error,
                                               const TerminalAttachmentRoute& route) {
    if (error.code == TerminalAttachmentError::WrongRoute)
        return closeForUntrustedTerminalFailure();
    endRouteLocally(route);
}

void TerminalAttachmentRouter::endRouteLocally(const TerminalAttachmentRoute& route) {
    std::optional<Unsubscribe> unsubscribe;
    try {
        unsubscribe =
            terminalAttachments_->endLocalFailure(route.paneId, route.epoch, route.attachmentId);
    } catch (const CoreCallError&) {
        return closeForUntrustedTerminalFailure();
    }
    if (unsubscribe)
        sendEnd(std::move(*unsubscribe));
}

std::optional<std::uint64_t> TerminalAttachmentRouter::sendEnd(Unsubscribe unsubscribe) {
    writeUnwrittenEnds();
    if (unwrittenEnds_.empty()) {
        if (const auto seq = send(unsubscribe))
            return seq;
    }
    unwrittenEnds_.push_back(std::move(unsubscribe));
    return std::nullopt;
}

void TerminalAttachmentRouter::writeUnwrittenEnds() {
    while (!unwrittenEnds_.empty()) {
        // Only what the session took leaves the queue; one kept meanwhile goes behind.
        if (!send(unwrittenEnds_.front()))
            return;
        unwrittenEnds_.pop_front();
    }
}

TerminalAttachResult TerminalAttachmentRouter::subscribe(const std::function<Subscribe()>& begin) {
    std::optional<Subscribe> begun;
    try {
        begun = begin();
    } catch (const TerminalError& error) {
        // Four open at once is a limit of the session, reached in ordinary use: only this one is
        // refused. Any other refusal means that the request broke the guard's contract.
        if (error.code == TerminalAttachmentError::ActiveAttachmentLimit)
            return std::unexpected(TerminalAttachRefusal::tooManyTerminals);
        closeForUntrustedTerminalFailure();
        return std::unexpected(TerminalAttachRefusal::unavailable);
    } catch (const CoreCallError&) {
        closeForUntrustedTerminalFailure();
        return std::unexpected(TerminalAttachRefusal::unavailable);
    }
    TerminalAttachmentRoute route = routeOf(*begun);
    const auto seq = send(*begun);
    if (!seq) {
        endRouteLocally(route);
        return std::unexpected(TerminalAttachRefusal::unavailable);
    }
    try {
        terminalAttachments_->recordSubscribeSequence(route.attachmentId, *seq);
    } catch (const TerminalError& error) {
        applyGuardError(error, route);
        return std::unexpected(TerminalAttachRefusal::unavailable);
    }
    return route;
}

TerminalAttachResult TerminalAttachmentRouter::beginTerminal(std::string_view paneId,
                                                             std::uint64_t epoch,
                                                             std::uint32_t rows,
                                                             std::uint32_t cols) {
    return subscribe(
        [&] { return terminalAttachments_->beginSubscribe(paneId, epoch, rows, cols); });
}

TerminalAttachResult TerminalAttachmentRouter::resumeTerminal(std::string_view paneId,
                                                              std::uint64_t epoch,
                                                              std::uint32_t rows,
                                                              std::uint32_t cols,
                                                              const CatalogSnapshot& catalog) {
    return subscribe(
        [&] { return terminalAttachments_->beginResume(paneId, epoch, rows, cols, catalog); });
}

bool TerminalAttachmentRouter::sendTerminalInput(const TerminalAttachmentRoute& route,
                                                 ByteSpan bytes) {
    try {
        const Input input =
            terminalAttachments_->makeInput(route.paneId, route.epoch, route.attachmentId, bytes);
        return send(input).has_value();
    } catch (const TerminalError& error) {
        applyGuardError(error, route);
        return false;
    }
}

bool TerminalAttachmentRouter::sendTerminalResize(const TerminalAttachmentRoute& route,
                                                  std::uint32_t rows, std::uint32_t cols) {
    try {
        const Resize resize = terminalAttachments_->makeResize(route.paneId, route.epoch,
                                                               route.attachmentId, rows, cols);
        return send(resize).has_value();
    } catch (const TerminalError& error) {
        applyGuardError(error, route);
        return false;
    }
}

std::optional<std::uint64_t>
TerminalAttachmentRouter::sendTerminalScroll(const TerminalAttachmentRoute& route,
                                             std::int32_t lines) {
    if (lines == 0)
        return std::nullopt;
    try {
        const TerminalScroll scroll =
            terminalAttachments_->makeScroll(route.paneId, route.epoch, route.attachmentId, lines);
        const auto seq = send(scroll);
        if (!seq)
            return std::nullopt;
        terminalAttachments_->recordScrollSequence(route.attachmentId, *seq);
        return seq;
    } catch (const TerminalError& error) {
        applyGuardError(error, route);
        return std::nullopt;
    }
}

std::optional<std::uint64_t>
TerminalAttachmentRouter::sendTerminalHistory(const TerminalAttachmentRoute& route) {
    try {
        const TerminalHistoryRequest request =
            terminalAttachments_->makeHistoryRequest(route.paneId, route.epoch, route.attachmentId);
        const auto seq = send(request);
        if (!seq)
            return std::nullopt;
        terminalAttachments_->recordHistorySequence(route.attachmentId, *seq);
        return seq;
    } catch (const CoreCallError&) {
        return std::nullopt;
    }
}

void TerminalAttachmentRouter::cancelTerminalHistory(const TerminalAttachmentRoute& route,
                                                     std::uint64_t sequence) {
    tryCore([&] { terminalAttachments_->cancelHistoryRequest(route.attachmentId, sequence); });
}

std::optional<std::uint64_t>
TerminalAttachmentRouter::endTerminal(const TerminalAttachmentRoute& route) {
    std::optional<Unsubscribe> unsubscribe;
    const auto phase =
        tryCore([&] { return terminalAttachments_->activePhase(route.attachmentId); });
    if (phase && *phase == TerminalAttachmentPhase::pending) {
        try {
            unsubscribe = terminalAttachments_->cancelAttachment(route.paneId, route.epoch,
                                                                 route.attachmentId);
        } catch (const TerminalError& error) {
            applyGuardError(error, route);
            return std::nullopt;
        }
    } else {
        try {
            unsubscribe = terminalAttachments_->endLocalFailure(route.paneId, route.epoch,
                                                                route.attachmentId);
        } catch (const CoreCallError&) {
            closeForUntrustedTerminalFailure();
            return std::nullopt;
        }
        if (!unsubscribe)
            return std::nullopt;
    }
    return sendEnd(std::move(*unsubscribe));
}

void TerminalAttachmentRouter::failTerminal(const TerminalAttachmentRoute& route) {
    endRouteLocally(route);
}

std::optional<TerminalFrameResult>
TerminalAttachmentRouter::acceptTerminalFrame(const WireFrame& frame) {
    const auto event = [](TerminalAttachmentEvent value) -> std::optional<TerminalFrameResult> {
        return TerminalFrameResult::Event{std::move(value)};
    };
    const auto guarded = [&](const auto& record,
                             auto accept) -> std::optional<TerminalFrameResult> {
        try {
            return event(accept(record));
        } catch (const TerminalError& error) {
            if (error.code == TerminalAttachmentError::WrongRoute) {
                closeForUntrustedTerminalFailure();
                return TerminalFrameResult::ConnectionClosed{};
            }
            endRouteLocally(routeOf(record));
            return event(TerminalAttachmentEvent::Ended{routeOf(record)});
        }
    };
    ClientTerminalAttachmentProtocol& guard = *terminalAttachments_;
    return match(
        frame.body,
        [&](const ErrorFrame& error) {
            TerminalAttachmentEvent answer = guard.acceptHistoryError(error.inReplyTo);
            if (holds<TerminalAttachmentEvent::Ignored>(answer))
                answer = guard.acceptSubscribeError(error.inReplyTo);
            return event(std::move(answer));
        },
        [&](const TerminalAttached& attached) {
            return guarded(attached, [&](const auto& r) { return guard.acceptAttached(r); });
        },
        [&](const TerminalOutput& output) {
            return guarded(output, [&](const auto& r) { return guard.acceptOutput(r); });
        },
        [&](const TerminalEnded& ended) {
            return guarded(ended, [&](const auto& r) { return guard.acceptEnded(r); });
        },
        [&](const TerminalViewport& viewport) {
            return guarded(viewport, [&](const auto& r) { return guard.acceptViewport(r); });
        },
        [&](const TerminalHistory& history) {
            return guarded(history, [&](const auto& r) { return guard.acceptHistory(r); });
        },
        [](const auto&) -> std::optional<TerminalFrameResult> { return std::nullopt; });
}

} // namespace velmor
