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
    /// How many attempts that connected but are still handshaking one address may hold while every
    /// slot is taken and other names wait: a device that announces many names, each on a port of
    /// its own, then takes no more than these from the hosts on other machines.
    static constexpr std::size_t maxHandshakingPerAddress = 2;
    /// How long a name that led to a device that never became the host is left out of the
    /// searches of the LAN after each dial while the relay carries the session. It is also as far
    /// back as any rule looks at a dial, so the dial of a name that went is forgotten once it is
    /// older.
    static constexpr Duration otherDeviceMemory = 60s;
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
    /// Dials the candidates in their turn (see `Turn`), or only those never dialled.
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

    /// How many names the link remembers a dial of.
    std::size_t rememberedDials() const { return lastDialed_.size(); }

private:
    /// A name that the browser reports, and when it was first seen.
    struct Candidate {
        NetworkEndpoint endpoint;
        Instant seenAt;
    };
    /// A name's place in the queue for a dial slot, earliest first: names that lost a slot to
    /// crowding before their handshake could begin keep the place they had, ahead of the names
    /// that took it; then names never dialled, in the order they were seen, so that a stream of
    /// new names can't keep one seen earlier from its turn; then the others, the least recently
    /// dialled first.
    struct Turn {
        enum Group { owed, fresh, dialled } group;
        Instant since;
        auto operator<=>(const Turn&) const = default;
    };
    /// What is remembered of a name's last dial.
    struct Dial {
        Instant at;
        /// The name's turn when it was dialled.
        Turn turn;
        /// The address that it reached, kept only while it is a candidate.
        std::optional<std::string> reachedAddress;
        /// It gave its slot up to crowding before its handshake could begin.
        bool isOwed = false;
        /// A dial of the name reached a device that accepted it but never became the host's
        /// channel, and none has been established since. Kept across the name's later dials, so
        /// that one which fails to connect doesn't make it a way to the host again: the
        /// discovery deadline doesn't wait for the dials of such a name.
        bool foundOtherDevice = false;
    };

    void startBrowse();
    void updateCandidates(const std::vector<ServiceBrowser::Change>& changes,
                          const ServiceBrowser* from);
    void browserDidFail(const ServiceBrowser* browser);
    void restartDiscoveryDeadline();
    void discoveryDeadlinePassed();
    void armSweep();
    void sweep();
    bool dial(const NetworkEndpoint& endpoint, const std::string& key, Instant startedAt);
    void handleConnectionState(TCPConnection::State state, const std::string& key,
                               const TCPConnection* connection);
    void handleViability(bool viable, const std::string& key, const TCPConnection* connection);
    /// Another attempt that reached the same address and port as `attempt` and is still waiting
    /// for its channel: several names that lead to one listener are one service, and one attempt
    /// is enough to learn whether it is the host.
    std::shared_ptr<LANAttempt> handshakingWith(const LANAttempt& attempt) const;
    /// How many attempts other than `attempt` connected to `address` and are still handshaking.
    std::size_t handshakingAt(const std::string& address, const LANAttempt* attempt) const;
    /// Connected and waiting for its channel, and not being heard (see `hear`).
    static bool isHandshaking(const LANAttempt& attempt);
    enum class Crowding {
        none,
        /// A name that may lead elsewhere waits for a slot.
        elsewhere,
        /// Only names known to lead to crowded addresses wait, some with a turn before one of
        /// those that hold `address`.
        earlierTurn,
    };
    /// Whether `attempt`, ready at `address`, finds it crowded: the address holds its share of
    /// handshaking attempts besides it, every slot is taken, and a name waits.
    Crowding crowdingAt(const std::string& address, const LANAttempt& attempt);
    /// Keeps a newly ready attempt at a crowded `address` for a moment without counting there, and
    /// lets it go at the end unless it was heard or the address is no longer crowded.
    void hear(const std::shared_ptr<LANAttempt>& attempt, const std::string& address);
    /// At a crowded `address`, the attempt there whose name waited least gives its slot up:
    /// `attempt`, newly ready, or one that got there before it. The attempt that is let go.
    std::shared_ptr<LANAttempt> crowdedOut(const std::string& address,
                                           const std::shared_ptr<LANAttempt>& attempt);
    /// The addresses that hold `maxHandshakingPerAddress` handshaking attempts or more.
    std::set<std::string> crowdedAddresses() const;
    /// The candidate under `key` led to one of `crowded` when it was last dialled.
    bool ledTo(const std::string& key, const std::set<std::string>& crowded) const;
    bool mayDial(const std::string& key, bool undialledOnly) const;
    Turn turnOf(const std::string& key, const Candidate& candidate) const;
    /// The record of the dial that made `attempt`, if it was made for a candidate.
    Dial* dialOf(const LANAttempt& attempt);
    /// The attempt reached something that accepted it, and not the host.
    void foundOtherDevice(const LANAttempt& attempt);
    /// Forgets the dials of names that went, once no rule looks back that far.
    void forgetOldDials();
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
    std::map<std::string, Candidate> candidates_;
    /// The candidates were found by a browser before the current one, which has yet to report:
    /// each is dialled once at most until it does, as it may have gone meanwhile.
    bool candidatesAreOld_ = false;
    Instant browseBegan_{};
    /// The last dial of each name, kept while it is a candidate and for `otherDeviceMemory` after.
    std::map<std::string, Dial> lastDialed_;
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
    /// The discovery deadline passed without a winner, and without a LAN attempt but those of
    /// names that lead to other devices.
    bool discoveryIsUnreachable_ = false;
};

} // namespace velmor
