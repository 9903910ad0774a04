#pragma once

#include "VelmorKit/Link/LinkTransports.h"
#include "VelmorPlatform/Scheduler.h"

namespace velmor {

class HostLink;

/// Which transport of a host link carries the logical session: the winner, the deadline of each
/// new session transport, the grace of a doubted LAN winner, and the way back from the relay to
/// the LAN. It also judges the drop of a LAN attempt. Main thread only.
class TransportWinner {
public:
    enum class SuspectReason { waiting, notViable };

    explicit TransportWinner(HostLink& link) : link_(link) {}

    /// The key of the transport that carries the session: a LAN attempt's or the relay's.
    const std::optional<std::string>& key() const { return key_; }
    bool isWinner(const std::string& key) const { return key_ == key; }
    std::optional<SuspectReason> suspectReason() const { return suspectReason_; }
    /// A grace runs for the doubted LAN winner; it writes nothing meanwhile.
    bool isSuspect() const { return waitingTask_.isPending(); }
    /// While a winner holds the session, discovery rests unless the LAN is probed again.
    bool pausesDiscovery() const { return key_ && !lanReturnTask_.isPending(); }

    /// The host accepted the session on this transport.
    void transportBecameReady(std::uint64_t transportId);
    /// Gives a transport over which a session was begun `handshakeDeadline` to take it over;
    /// `close` drops it otherwise.
    void armHandoffDeadline(std::uint64_t transportId, std::function<void()> close);
    /// A standby LAN attempt takes the session back from the relay a moment later.
    void scheduleLANPromotion(const std::shared_ptr<LANAttempt>& attempt);
    /// While the relay wins, searches the LAN again for a while, and again after each rest for as
    /// long as the relay carries the session on a local path. Each search that finds nothing
    /// lengthens the next rest; this call, made when the relay wins and on each change of the
    /// path, the selection or the foreground, starts them short again.
    void startLANReturnProbe();

    /// What the LAN winner's connection reports.
    void winnerWaiting(const std::shared_ptr<LANAttempt>& attempt);
    void winnerReady(const std::string& key);
    void winnerViability(const std::shared_ptr<LANAttempt>& attempt, bool viable);

    /// Drops one LAN attempt, and judges whether the logical session goes with it.
    void discard(const std::shared_ptr<LANAttempt>& attempt);

    /// The winner is gone, while the session may live on.
    void forget() { key_.reset(); }
    void cancelHandoffTasks();
    void cancelGrace();

private:
    void adopt(const std::shared_ptr<LANAttempt>& winner);
    void adoptRelay();
    void armSuspectWinnerGrace(const std::shared_ptr<LANAttempt>& attempt, SuspectReason reason);
    void winnerPathRecovered();
    void searchLAN();
    void restBeforeNextLANReturnProbe();

    HostLink& link_;
    std::optional<std::string> key_;
    Task lanReturnTask_;
    Task lanReturnRestTask_;
    /// The rest after the next search that finds nothing.
    Duration lanReturnRest_{};
    Task lanPromotionTask_;
    Task handoffTask_;
    Task waitingTask_;
    std::optional<SuspectReason> suspectReason_;
};

} // namespace velmor
