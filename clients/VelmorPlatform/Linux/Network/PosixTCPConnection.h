#pragma once

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Linux/Network/Interfaces.h"
#include "VelmorPlatform/Linux/Network/LaterEvents.h"
#include "VelmorPlatform/Linux/Network/SocketDrains.h"
#include "VelmorPlatform/Linux/Network/TCPStallWatch.h"
#include "VelmorPlatform/Network/TCPConnection.h"

#include <sys/socket.h>

#include <deque>
#include <expected>

#include <QSocketNotifier>

namespace velmor {

/// Resolves a DNS-SD service instance to the hosts and ports that it is reached at.
using ServiceResolution = std::expected<std::vector<NetworkEndpointCases::HostPort>, std::string>;
/// Destroying the handle cancels the resolution.
using ServiceResolver = std::function<std::shared_ptr<void>(const NetworkEndpointCases::Service&,
                                                            Completion<ServiceResolution>)>;

/// A TCP connection over a non-blocking socket that Qt's event loop watches. It tries the
/// endpoint's addresses one after another. Once ready, it reports `waiting` while what it sent
/// goes unacknowledged and the kernel retransmits (`TCPStallWatch`), and `ready` again when the
/// peer acknowledges something new; bytes go on moving meanwhile. With keepalive, data left
/// unacknowledged for the keepalive's whole span fails the connection, as a peer that stays silent
/// that long does. It tells its owner when the peer has acknowledged all that it sent, from the
/// same looks.
///
/// Main thread only: its readiness is watched by the main thread's loop, so `receive`, `send`,
/// `cancel` and `abort` throw `std::logic_error` on another thread, before they change anything.
class PosixTCPConnection final : public TCPConnection {
public:
    /// Bytes queued beyond what the kernel has taken. A peer that leaves more unread fails.
    static constexpr std::size_t largestQueue = 8 << 20;
    /// How long one address may take to answer.
    static constexpr Duration connectLimit = 10s;

    struct Environment {
        Scheduler& scheduler;
        InterfaceWatcher& interfaces;
        SocketDrains& drains;
        ServiceResolver resolveService;
    };

    PosixTCPConnection(Environment environment, NetworkEndpoint endpoint, TCPOptions options);
    ~PosixTCPConnection() override;

    void start() override;
    State state() const override { return reported_; }
    bool isAcknowledged() const override;
    std::optional<NetworkEndpoint> remoteEndpoint() const override { return remoteEndpoint_; }
    void receive(std::size_t maximumLength, Completion<Received> done) override;
    void send(Bytes bytes) override;
    void cancel() override;
    void abort() override;

private:
    struct Address {
        sockaddr_storage storage{};
        socklen_t length = 0;
    };
    enum class Outcome { connected, pending, refused, unreachable, failed };

    void resolve();
    void resolveHosts(std::vector<NetworkEndpointCases::HostPort> hosts);
    void tryAddresses(std::vector<Address> addresses, std::size_t next);
    Outcome beginConnect(const Address& address);
    void becomeReady();
    void waitForPath();
    void fail(std::string reason);
    void report(State state);
    /// Tells the owner of a ready connection that it stalled, or moves again.
    void reportStall(bool stalled);
    void reportAcknowledged();

    /// Waits for the socket to become readable or writable, then runs its work on a turn of its
    /// own, since the work may destroy the notifier.
    struct Readiness {
        std::unique_ptr<QSocketNotifier> notifier;
        std::function<void()> work;
        Task turn;
    };

    void readNow();
    void writeNow();
    void deliver(Received received);
    void whenReady(Readiness& readiness, int type, std::function<void()> work);
    void checkViability();
    void stopWatching();
    void handOver();

    Environment environment_;
    NetworkEndpoint endpoint_;
    TCPOptions options_;
    /// The state that the connection is in, and the one that its owner last heard of. A stalled
    /// connection stays ready here, and is reported as waiting.
    State state_ = State::setup;
    State reported_ = State::setup;
    std::optional<NetworkEndpoint> remoteEndpoint_;

    FileDescriptor socket_;
    std::shared_ptr<void> resolution_;
    Task step_;
    Task connectDeadline_;
    InterfaceWatcher::Subscription pathChanges_;
    std::optional<bool> isViable_;
    std::string lastError_;
    bool sawRefusal_ = false;
    bool sawOtherFailure_ = false;
    /// What the kernel refused the cap on the retransmission timeout with, or 0.
    int capRefusal_ = 0;

    Readiness readable_;
    Readiness writable_;
    std::size_t wanted_ = 0;
    Completion<Received> receiver_;
    bool ended_ = false;

    std::deque<Bytes> unsent_;
    std::size_t sentOfFirst_ = 0;
    std::size_t queued_ = 0;
    TCPStallWatch stallWatch_;

    LaterEvents events_;
    Lifetime lifetime_;
};

} // namespace velmor
