#pragma once

#include "VelmorCoreFFI/ClientTerminalAttachment.h"
#include "VelmorPlatform/Variant.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

struct TerminalFrameResultCases {
    /// What the terminal guard made of the frame.
    struct Event {
        TerminalAttachmentEvent event;
        bool operator==(const Event&) const = default;
    };
    /// The frame made the client close the whole session.
    struct ConnectionClosed {
        bool operator==(const ConnectionClosed&) const = default;
    };
};

struct TerminalFrameResult : Union<TerminalFrameResultCases, TerminalFrameResultCases::Event,
                                   TerminalFrameResultCases::ConnectionClosed> {
    using Union::Union;
};

/// Why a terminal was not attached.
enum class TerminalAttachRefusal : std::uint8_t {
    /// The session could not carry the request: it has no writable transport, the request was not
    /// written, or it broke the guard's contract and the session was closed.
    unavailable,
    /// The session already has as many attachments open as the guard admits. Nothing else is
    /// touched, and ending one of them makes room.
    tooManyTerminals,
};

/// The route of a terminal attachment just begun, or why none was.
using TerminalAttachResult = std::expected<TerminalAttachmentRoute, TerminalAttachRefusal>;

/// The terminal attachments of one session: every request that the phone makes of a pane and every
/// reply of the host pass the core's terminal guard, which keeps the routes. A guard error other
/// than a wrong route ends only its route. A wrong route, or a route that the guard cannot begin
/// or end, ends the whole session; an attachment refused because as many as the guard admits are
/// open is only refused. An Unsubscribe that the session can't write now, as while it moves to
/// another transport, is kept and written before anything else once it can
/// (`writeUnwrittenEnds`): the route has ended here already, and the host must hear of it.
///
/// It holds no session state of its own. The session client checks that the session may carry a
/// call before it hands it over, and keeps itself alive through the call. Main thread only.
class TerminalAttachmentRouter {
public:
    /// What the router needs of its session.
    struct Session {
        /// Writes an application body; its sequence number, or nothing when it was not written.
        std::function<std::optional<std::uint64_t>(FrameBody)> send;
        /// Closes the whole session and all its transports.
        std::function<void()> closeUntrusted;
    };

    TerminalAttachmentRouter(std::unique_ptr<ClientTerminalAttachmentProtocol> terminalAttachments,
                             Session session);

    TerminalAttachResult beginTerminal(std::string_view paneId, std::uint64_t epoch,
                                       std::uint32_t rows, std::uint32_t cols);
    TerminalAttachResult resumeTerminal(std::string_view paneId, std::uint64_t epoch,
                                        std::uint32_t rows, std::uint32_t cols,
                                        const CatalogSnapshot& catalog);
    std::optional<TerminalFrameResult> acceptTerminalFrame(const WireFrame& frame);
    bool sendTerminalInput(const TerminalAttachmentRoute& route, ByteSpan bytes);
    bool sendTerminalResize(const TerminalAttachmentRoute& route, std::uint32_t rows,
                            std::uint32_t cols);
    /// Nothing for zero lines.
    std::optional<std::uint64_t> sendTerminalScroll(const TerminalAttachmentRoute& route,
                                                    std::int32_t lines);
    /// The read is optional: a refusal ends neither the route nor the session.
    std::optional<std::uint64_t> sendTerminalHistory(const TerminalAttachmentRoute& route);
    void cancelTerminalHistory(const TerminalAttachmentRoute& route, std::uint64_t sequence);
    std::optional<std::uint64_t> endTerminal(const TerminalAttachmentRoute& route);
    void failTerminal(const TerminalAttachmentRoute& route);

    /// Writes the Unsubscribes kept for want of a transport, oldest first, as far as the session
    /// takes them; for when it can carry commands again.
    void writeUnwrittenEnds();

private:
    /// A guard error other than a wrong route ends the route; a wrong route ends the session.
    void applyGuardError(const CoreError<TerminalAttachmentError>& error,
                         const TerminalAttachmentRoute& route);
    void endRouteLocally(const TerminalAttachmentRoute& route);
    /// Sends what `begin` made of the request, or refuses it.
    TerminalAttachResult subscribe(const std::function<Subscribe()>& begin);

    std::optional<std::uint64_t> send(FrameBody body) { return session_.send(std::move(body)); }
    /// Writes an Unsubscribe behind those kept before it, or keeps it too; its sequence number
    /// when it was written now.
    std::optional<std::uint64_t> sendEnd(Unsubscribe unsubscribe);
    void closeForUntrustedTerminalFailure() { session_.closeUntrusted(); }

    std::unique_ptr<ClientTerminalAttachmentProtocol> terminalAttachments_;
    Session session_;
    /// At most one for each attachment of the session, as the guard ends each once.
    std::deque<Unsubscribe> unwrittenEnds_;
};

} // namespace velmor
