#pragma once

#include "VelmorKit/Link/LinkTransports.h"
#include "VelmorKit/Link/Session/SessionClient.h"
#include "VelmorPlatform/Scheduler.h"

#include <map>
#include <set>

namespace velmor {

class HostLink;

/// The LAN road of a host link: it browses for the host's service, dials the endpoints that it
/// finds in parallel over TCP, each with a channel of its own, gives up on the silent ones, and
/// moves the bytes of each attempt between its connection and its channel. The first attempt to
/// authenticate while no session exists begins one. Main thread only.
class LANDialer {
public:
    static constexpr std::size_t maxAttempts = 12;
    /// How many attempts that connected but are still handshaking one address may hold while
    /// other names wait for a slot: a device that announces many names, each on a port of its own,
    /// then takes no more than these from the hosts on other machines.
    static constexpr std::size_t maxHandshakingPerAddress = 2;
    /// How long a fenced connection may take to get all that it carried acknowledged. Once the
    /// path carries packets again, the held bytes leave at the kernel's next retransmission, and
    /// the connection sees the acknowledgement just after. That is a second later at most where
    /// the kernel takes the cap on its wait (from 6.15), and about 3.5 s at most after a stall has
    /// just been noticed where it doubles its wait instead; after a longer stall such a kernel may
    /// retransmit only after this, and the session is then lost.
    static constexpr Duration fenceLimit = 8s;

    explicit LANDialer(HostLink& link) : link_(link) {}

    /// The live attempts, by the key that they were dialled under.
    const std::map<std::string, std::shared_ptr<LANAttempt>>& attempts() const { return attempts_; }
    /// The attempt that `transportId` names, if any.
    std::shared_ptr<LANAttempt> carrying(std::uint64_t transportId) const;
    bool isCurrent(const std::shared_ptr<LANAttempt>& attempt) const;
    /// A browser runs.
    bool isDiscovering() const { return browser_ != nullptr; }
    /// A connection that carried the session was let go while the host had yet to acknowledge
    /// some of what was written on it. Nothing may be written on another transport meanwhile, or
    /// it could reach the host first.
    bool isFencing() const { return !fenced_.empty(); }

    /// Reports presence connecting, browses, arms the discovery deadline, dials, sweeps, and
    /// schedules the relay setup.
    void beginDiscovery();
    /// Begins discovery again after the resume pause that follows the loss of a winner.
    void scheduleResume();
    void cancelResume() { resumeTask_.cancel(); }

    /// Dials the endpoint that authenticated last, and fills the free dial slots.
    void dialLastAuthenticated();
    /// Dials the candidates that were dialled least recently, or only those never dialled.
    void fillDials(bool undialledOnly = false);

    /// Stops browsing and sweeping for good, as a winner was found.
    void endDiscovery();
    /// While the relay wins, browses again, and then dials and sweeps.
    void ensureBrowsing();
    void dialAgain();
    void stopBrowsing();

    /// Lets the other attempts go and keeps `kept` alone, if given.
    void keepOnly(const std::shared_ptr<LANAttempt>& kept);
    /// Removes the attempt and lets it go.
    void remove(const std::shared_ptr<LANAttempt>& attempt);
    /// The endpoint that this attempt reached is dialled first next time.
    void rememberEndpoint(const LANAttempt& attempt);

    /// Gives an authenticated attempt its transport id and a session; true while it still has
    /// both afterwards.
    bool beginSession(const std::shared_ptr<LANAttempt>& attempt);

    /// Ends browsing, dials and timers, but keeps what the browser found.
    void abandon();
    /// The same, and forgets the candidates and when they were dialled.
    void stop();

private:
    void startBrowse();
    void updateCandidates(const std::vector<ServiceBrowser::Change>& changes,
                          const ServiceBrowser* from);
    void browserDidFail(const ServiceBrowser* browser);
    void restartDiscoveryDeadline();
    void discoveryDeadlinePassed();
    void armSweep();
    void sweep();
    bool dial(const NetworkEndpoint& endpoint, const std::string& key);
    void handleConnectionState(TCPConnection::State state, const std::string& key,
                               const TCPConnection* connection);
    void handleViability(bool viable, const std::string& key, const TCPConnection* connection);
    /// Another attempt that reached the same address and port as `attempt` and is still waiting
    /// for its channel: several names that lead to one listener are one service, and one attempt
    /// is enough to learn whether it is the host.
    std::shared_ptr<LANAttempt> handshakingWith(const LANAttempt& attempt) const;
    /// How many attempts other than `attempt` connected to `address` and are still handshaking.
    std::size_t handshakingAt(const std::string& address, const LANAttempt* attempt) const;
    /// The addresses that hold `maxHandshakingPerAddress` handshaking attempts or more.
    std::set<std::string> crowdedAddresses() const;
    /// The candidate under `key` led to one of `crowded` when it was last dialled.
    bool ledTo(const std::string& key, const std::set<std::string>& crowded) const;
    /// A candidate without an attempt that is not known to lead to a crowded address.
    bool nameWaitsElsewhere() const;
    void resumeDiscovery();

    /// Cancels the attempt's connection, or fences it while the host may yet get bytes from it.
    void release(const std::shared_ptr<LANAttempt>& attempt);
    void fenceAcknowledged(const std::shared_ptr<LANAttempt>& attempt);
    void fenceTimedOut();
    void dropFence();

    void armReceive(const std::shared_ptr<LANAttempt>& attempt);
    void handleReceive(TCPConnection::Received received, const std::string& key,
                       const TCPConnection* connection);
    void pumpEvents(const std::shared_ptr<LANAttempt>& attempt);
    void establish(const std::shared_ptr<LANAttempt>& attempt);
    void drainOutbound(const std::shared_ptr<LANAttempt>& attempt);
    SessionClient::SendFrame lanSender(const std::shared_ptr<LANAttempt>& attempt);
    SessionClient::Close lanCloser(const std::shared_ptr<LANAttempt>& attempt);

    HostLink& link_;
    std::unique_ptr<ServiceBrowser> browser_;
    /// The host's service endpoints that the browser found, by their printed description.
    std::map<std::string, NetworkEndpoint> candidates_;
    /// The candidates were found by a browser before the current one, which has yet to report.
    bool candidatesAreOld_ = false;
    std::map<std::string, Instant> lastDialed_;
    /// The address that each candidate's last dial reached, kept only while it is a candidate.
    std::map<std::string, std::string> reachedAddress_;
    std::map<std::string, std::shared_ptr<LANAttempt>> attempts_;
    /// Let go while the host had yet to acknowledge what was written on them; each is cancelled
    /// once it has, and all are aborted, with the session, if `fenceLimit` passes first.
    std::vector<std::shared_ptr<LANAttempt>> fenced_;
    Task fenceDeadline_;
    /// Dialled first by discovery.
    std::optional<NetworkEndpoint> lastAuthenticatedEndpoint_;
    Task sweepTask_;
    Task discoveryTask_;
    Task resumeTask_;
    /// The discovery deadline passed without any LAN attempt and without a winner.
    bool discoveryIsUnreachable_ = false;
};

} // namespace velmor
