#include "VelmorPlatform/Linux/Network/PosixTCPConnection.h"

#include "VelmorPlatform/Log.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmor {
namespace {

constexpr Logger logger("network");

/// A single read is cut at this size, whatever the caller allows.
constexpr std::size_t largestRead = 1 << 20;

/// Unacknowledged data is retransmitted at least this often where the kernel takes the cap, the
/// least cap that it allows.
constexpr Duration retransmitAtLeast = 1s;

// Known to kernels since 6.15; older ones refuse it.
#ifndef TCP_RTO_MAX_MS
#define TCP_RTO_MAX_MS 44
#endif

std::string errorText(int error) {
    return std::strerror(error);
}

/// Sets an option; gives the error that the kernel refused it with, or 0.
int setOption(int socket, int level, int name, int value) {
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

/// Sets an option that every kernel that we run on knows, and logs a refusal.
void setKnownOption(int socket, int level, int name, int value, std::string_view what) {
    if (const int error = setOption(socket, level, name, value))
        logger.error("tcp_option_refused option={} error={}", what, errorText(error));
}

std::string congestionControlOf(int socket) {
    char name[16] = {}; // the longest name that the kernel gives
    socklen_t length = sizeof name;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_CONGESTION, name, &length) != 0)
        return "unknown";
    return std::string(name, ::strnlen(name, length));
}

NetworkEndpoint endpointOf(const sockaddr_storage& storage) {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(storage);
        ::inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
        std::string host = text;
        char name[IF_NAMESIZE] = {};
        if (address.sin6_scope_id != 0 && ::if_indextoname(address.sin6_scope_id, name))
            host += std::string("%") + name;
        return NetworkEndpoint::HostPort{host, ntohs(address.sin6_port)};
    }
    const auto& address = reinterpret_cast<const sockaddr_in&>(storage);
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return NetworkEndpoint::HostPort{text, ntohs(address.sin_port)};
}

} // namespace

PosixTCPConnection::PosixTCPConnection(Environment environment, NetworkEndpoint endpoint,
                                       TCPOptions options)
    : environment_(std::move(environment)), endpoint_(std::move(endpoint)), options_(options),
      stallWatch_(
          environment_.scheduler, [this](bool stalled) { reportStall(stalled); },
          [this] { reportAcknowledged(); }),
      events_(environment_.scheduler) {}

PosixTCPConnection::~PosixTCPConnection() {
    handOver();
}

void PosixTCPConnection::start() {
    if (state_ != State::setup)
        return;
    report(State::preparing);
    step_ = environment_.scheduler.post([this] { resolve(); });
}

void PosixTCPConnection::resolve() {
    sawRefusal_ = sawOtherFailure_ = false;
    if (const auto* service = std::get_if<NetworkEndpoint::Service>(&endpoint_)) {
        resolution_ = environment_.resolveService(
            *service, lifetime_.guard([this](ServiceResolution resolution) {
                resolution_.reset();
                if (!resolution)
                    return fail("not resolved: " + resolution.error());
                resolveHosts(std::move(*resolution));
            }));
        return;
    }
    resolveHosts({std::get<NetworkEndpoint::HostPort>(endpoint_)});
}

void PosixTCPConnection::resolveHosts(std::vector<NetworkEndpointCases::HostPort> hosts) {
    // Names are looked up on another thread, since the system's resolver blocks.
    step_ = environment_.scheduler.offload(
        [hosts = std::move(hosts)] {
            std::pair<std::vector<Address>, std::string> result;
            for (const auto& [host, port] : hosts) {
                const addrinfo hints{.ai_flags = AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
                addrinfo* found = nullptr;
                const int error =
                    ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
                if (error != 0) {
                    result.second = ::gai_strerror(error);
                    continue;
                }
                for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
                    Address address{.length = entry->ai_addrlen};
                    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
                    result.first.push_back(address);
                }
                ::freeaddrinfo(found);
            }
            return result;
        },
        [this](std::pair<std::vector<Address>, std::string> result) {
            if (result.first.empty())
                return fail("not resolved: " + result.second);
            tryAddresses(std::move(result.first), 0);
        });
}

void PosixTCPConnection::tryAddresses(std::vector<Address> addresses, std::size_t next) {
    for (; next < addresses.size(); ++next) {
        const Outcome outcome = beginConnect(addresses[next]);
        if (outcome == Outcome::connected)
            return becomeReady();
        if (outcome != Outcome::pending)
            continue;

        auto tryNext = [this, addresses, next](std::string error) {
            connectDeadline_.cancel();
            lastError_ = std::move(error);
            // The notifier goes before the socket whose number it watches.
            writable_ = {};
            socket_ = {};
            tryAddresses(addresses, next + 1);
        };
        connectDeadline_ = environment_.scheduler.after(connectLimit, [this, tryNext] {
            sawOtherFailure_ = true;
            tryNext("timed out");
        });
        return whenReady(writable_, QSocketNotifier::Write, [this, tryNext] {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return becomeReady();
            sawRefusal_ |= error == ECONNREFUSED;
            sawOtherFailure_ |= error != ECONNREFUSED && error != ENETUNREACH &&
                                error != EHOSTUNREACH && error != ENETDOWN;
            tryNext(errorText(error));
        });
    }
    if (sawRefusal_ || sawOtherFailure_)
        return fail(lastError_);
    waitForPath();
}

PosixTCPConnection::Outcome PosixTCPConnection::beginConnect(const Address& address) {
    socket_ = FileDescriptor(::socket(address.storage.ss_family,
                                      SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket_) {
        lastError_ = errorText(errno);
        sawOtherFailure_ = true;
        return Outcome::failed;
    }
    // The stall watch counts retransmissions that go unanswered. The kernel waits twice as long
    // before each, so that the few in a row that a lossy path often meets would take many seconds,
    // and the run that tells a stall longer still. Kernels from 6.15 on can be asked to wait at
    // most a second, and older ones refuse; under a congestion control that lets the kernel take a
    // stream this sparse for thin (CUBIC, Reno; not BBR), it waits one timeout after each of its
    // first six retransmissions on any kernel. The watch judges by what the kernel reports, either
    // way.
    capRefusal_ = setOption(socket_.get(), IPPROTO_TCP, TCP_RTO_MAX_MS,
                            static_cast<int>(retransmitAtLeast / 1ms));
    setKnownOption(socket_.get(), IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, 1, "thin_linear_timeouts");
    if (const auto& keepalive = options_.keepalive) {
        setKnownOption(socket_.get(), SOL_SOCKET, SO_KEEPALIVE, 1, "keepalive");
        setKnownOption(socket_.get(), IPPROTO_TCP, TCP_KEEPIDLE, keepalive->idle / 1s,
                       "keepalive_idle");
        setKnownOption(socket_.get(), IPPROTO_TCP, TCP_KEEPINTVL, keepalive->interval / 1s,
                       "keepalive_interval");
        setKnownOption(socket_.get(), IPPROTO_TCP, TCP_KEEPCNT, keepalive->count,
                       "keepalive_count");
        // Linux sends no keepalive probe while sent data waits for its acknowledgement, and would
        // retransmit it for many minutes: unacknowledged data gets the same span as silence.
        const Duration span = keepalive->idle + keepalive->count * keepalive->interval;
        setKnownOption(socket_.get(), IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(span / 1ms),
                       "user_timeout");
    }
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address.storage),
                  address.length) == 0)
        return Outcome::connected;
    const int error = errno;
    if (error == EINPROGRESS)
        return Outcome::pending;
    lastError_ = errorText(error);
    socket_ = {};
    switch (error) {
    case ECONNREFUSED:
        sawRefusal_ = true;
        return Outcome::refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL:
        return Outcome::unreachable;
    default:
        sawOtherFailure_ = true;
        return Outcome::failed;
    }
}

void PosixTCPConnection::becomeReady() {
    connectDeadline_.cancel();
    writable_ = {};
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        remoteEndpoint_ = endpointOf(peer);
    // How soon a stall is told, and its end seen, depends on both. The error's text, which has
    // blanks, comes last.
    logger.info("tcp_connected endpoint={} congestion_control={} retransmission_cap={}",
                endpoint_.description(), congestionControlOf(socket_.get()),
                capRefusal_ == 0 ? fmt::format("{}ms", retransmitAtLeast / 1ms)
                                 : "refused error=" + errorText(capRefusal_));
    report(State::ready);
    isViable_ = true;
    pathChanges_ = environment_.interfaces.listen([this] { checkViability(); });
    if (receiver_)
        whenReady(readable_, QSocketNotifier::Read, [this] { readNow(); });
    if (!unsent_.empty())
        writeNow();
}

void PosixTCPConnection::waitForPath() {
    logger.info("tcp_waiting endpoint={} error={}", endpoint_.description(), lastError_);
    if (state_ != State::waiting)
        report(State::waiting);
    pathChanges_ = environment_.interfaces.listen([this] {
        pathChanges_.reset();
        report(State::preparing);
        resolve();
    });
}

void PosixTCPConnection::fail(std::string reason) {
    logger.info("tcp_failed endpoint={} error={}", endpoint_.description(), reason);
    lastError_ = std::move(reason);
    stopWatching();
    socket_ = {};
    unsent_.clear();
    report(State::failed);
    if (receiver_)
        deliver({.error = lastError_});
}

void PosixTCPConnection::report(State state) {
    state_ = state;
    events_.post([this, state] {
        reported_ = state;
        notify(onState, state);
    });
}

void PosixTCPConnection::reportStall(bool stalled) {
    if (state_ != State::ready)
        return;
    logger.info("{} endpoint={}", stalled ? "tcp_stalled" : "tcp_moving", endpoint_.description());
    events_.post([this, state = stalled ? State::waiting : State::ready] {
        reported_ = state;
        notify(onState, state);
    });
}

void PosixTCPConnection::reportAcknowledged() {
    if (isAcknowledged())
        events_.post([this] { notify(onAcknowledged); });
}

bool PosixTCPConnection::isAcknowledged() const {
    int queued = 0;
    return state_ == State::ready && unsent_.empty() &&
           ::ioctl(socket_.get(), SIOCOUTQ, &queued) == 0 && queued == 0;
}

void PosixTCPConnection::receive(std::size_t maximumLength, Completion<Received> done) {
    environment_.scheduler.requireOwnThread();
    if (state_ == State::cancelled)
        return;
    receiver_ = std::move(done);
    wanted_ = std::clamp<std::size_t>(maximumLength, 1, largestRead);
    if (state_ == State::failed)
        return deliver({.error = lastError_});
    if (ended_)
        return deliver({.isComplete = true});
    // Asked early, it waits for the connection.
    if (state_ == State::ready)
        whenReady(readable_, QSocketNotifier::Read, [this] { readNow(); });
}

void PosixTCPConnection::readNow() {
    if (!receiver_ || state_ != State::ready)
        return;
    Bytes data(wanted_);
    const ssize_t count = TEMP_FAILURE_RETRY(::recv(socket_.get(), data.data(), data.size(), 0));
    if (count < 0 && errno == EAGAIN)
        return whenReady(readable_, QSocketNotifier::Read, [this] { readNow(); });
    if (count < 0)
        return fail(errorText(errno));
    data.resize(count);
    ended_ = count == 0;
    deliver({.data = std::move(data), .isComplete = ended_});
}

void PosixTCPConnection::deliver(Received received) {
    events_.post([done = std::exchange(receiver_, nullptr),
                  received = std::move(received)]() mutable { done(std::move(received)); });
}

void PosixTCPConnection::send(Bytes bytes) {
    environment_.scheduler.requireOwnThread();
    if (state_ == State::failed || state_ == State::cancelled || bytes.empty())
        return;
    queued_ += bytes.size();
    if (queued_ > largestQueue)
        return fail("the peer leaves what is sent unread");
    unsent_.push_back(std::move(bytes));
    if (state_ == State::ready && !writable_.notifier)
        writeNow();
}

void PosixTCPConnection::writeNow() {
    while (!unsent_.empty()) {
        const Bytes& first = unsent_.front();
        const ssize_t count = TEMP_FAILURE_RETRY(::send(socket_.get(), first.data() + sentOfFirst_,
                                                        first.size() - sentOfFirst_, MSG_NOSIGNAL));
        if (count < 0 && errno == EAGAIN) {
            stallWatch_.watch(socket_.get());
            return whenReady(writable_, QSocketNotifier::Write, [this] { writeNow(); });
        }
        if (count < 0)
            return fail(errorText(errno));
        sentOfFirst_ += count;
        queued_ -= count;
        if (sentOfFirst_ == first.size()) {
            unsent_.pop_front();
            sentOfFirst_ = 0;
        }
    }
    writable_ = {};
    stallWatch_.watch(socket_.get());
}

void PosixTCPConnection::whenReady(Readiness& readiness, int type, std::function<void()> work) {
    readiness.work = std::move(work);
    if (!readiness.notifier) {
        readiness.notifier = std::make_unique<QSocketNotifier>(
            socket_.get(), static_cast<QSocketNotifier::Type>(type));
        QObject::connect(readiness.notifier.get(), &QSocketNotifier::activated, [this, &readiness] {
            readiness.notifier->setEnabled(false);
            readiness.turn = environment_.scheduler.post([&readiness] {
                auto work = std::move(readiness.work);
                work();
            });
        });
    }
    readiness.notifier->setEnabled(true);
}

void PosixTCPConnection::checkViability() {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return;
    const std::vector<Interface>& interfaces = environment_.interfaces.interfaces();
    if (interfaces.empty())
        return;
    Interface::Address address{.family = local.ss_family};
    if (local.ss_family == AF_INET6)
        std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in6&>(local).sin6_addr, 16);
    else
        std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in&>(local).sin_addr, 4);
    const bool isViable = std::ranges::any_of(interfaces, [&](const Interface& interface) {
        return interface.isRunning &&
               std::ranges::any_of(interface.addresses, [&](const Interface::Address& own) {
                   return own.family == address.family && own.bytes == address.bytes;
               });
    });
    if (isViable == isViable_)
        return;
    isViable_ = isViable;
    events_.post([this, isViable] { notify(onViability, isViable); });
}

void PosixTCPConnection::cancel() {
    environment_.scheduler.requireOwnThread();
    receiver_ = nullptr;
    if (state_ == State::failed || state_ == State::cancelled)
        return;
    report(State::cancelled);
    handOver();
}

void PosixTCPConnection::abort() {
    environment_.scheduler.requireOwnThread();
    receiver_ = nullptr;
    if (state_ == State::failed || state_ == State::cancelled)
        return;
    report(State::cancelled);
    stopWatching();
    // Closing with a zero linger resets the connection: the kernel drops what it still holds
    // instead of retransmitting it.
    if (socket_) {
        const linger reset{.l_onoff = 1, .l_linger = 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket_ = {};
    unsent_.clear();
}

void PosixTCPConnection::stopWatching() {
    readable_ = {};
    writable_ = {};
    step_.cancel();
    connectDeadline_.cancel();
    resolution_.reset();
    pathChanges_.reset();
    stallWatch_.stop();
}

void PosixTCPConnection::handOver() {
    stopWatching();
    if (socket_ && remoteEndpoint_)
        environment_.drains.drain(std::move(socket_), std::move(unsent_), sentOfFirst_);
    socket_ = {};
    unsent_.clear();
}

} // namespace velmor
