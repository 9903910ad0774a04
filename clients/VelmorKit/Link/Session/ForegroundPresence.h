#pragma once

#include "VelmorCoreFFI/ClientSessionContinuity.h"

#include <functional>
#include <optional>

namespace velmor {

/// Whether the phone is in the foreground, as far as the host of a session knows: a host that
/// relays decisions is told once per command transport while the phone is in front, and told again
/// when it leaves. Each return to the foreground also completes the foreground resume on the
/// transport that the continuity names, once the application has made its first attachment
/// decisions.
///
/// Main thread only. A write may let go of the session, and with it this presence, so the session
/// client keeps itself alive through every call here that does more after writing.
class ForegroundPresence {
public:
    /// What the presence needs of its session.
    struct Session {
        /// The command transport, while the session is connected and that transport's host relays
        /// decisions.
        std::function<std::optional<std::uint64_t>()> decisionRelayTransport;
        /// Numbers a body and writes it on one transport; its sequence number when it was written.
        std::function<std::optional<std::uint64_t>(FrameBody, std::uint64_t transportId)> writeBody;
        /// The number that the next frame will carry.
        std::function<std::uint64_t()> nextSeq;
        /// The session was closed for good.
        std::function<bool()> isClosed;
    };

    ForegroundPresence(ClientSessionContinuityProtocol& continuity, Session session)
        : continuity_(continuity), session_(std::move(session)) {}

    bool locallyForeground() const { return locallyForeground_; }
    /// The transport on which the presence was last published.
    std::optional<std::uint64_t> transportId() const { return transportId_; }

    /// The phone came to the foreground: publishes, and attempts the completion.
    void enterForeground();
    /// Publishes the presence unless it is out already on the current command transport. A failed
    /// write forgets the foreground.
    void publishIfEligible();
    /// Publishes the presence again where it is out, since one written before it on a transport
    /// that was let go may have reached the host after it.
    void reaffirm();
    /// Withdraws the presence and forgets the foreground; false when the withdrawal had to be
    /// written and was not.
    bool withdraw();
    /// Forgets the foreground and the published presence without writing anything.
    void reset();

    /// Writes the completion where the continuity asks for it, and tells the continuity whether it
    /// went out; its sequence number when it did.
    std::optional<std::uint64_t> attemptResumeCompletion(bool initialDecisionsComplete);

private:
    ClientSessionContinuityProtocol& continuity_;
    Session session_;
    bool locallyForeground_ = false;
    std::optional<std::uint64_t> transportId_;
};

} // namespace velmor
