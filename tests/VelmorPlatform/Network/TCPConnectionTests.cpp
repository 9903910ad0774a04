#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/PosixTCPConnection.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velmor::testing {
namespace {

using State = TCPConnection::State;
using ::testing::ElementsAre;

/// A listening socket on loopback, and the far end of what it accepts.
class Listener {
public:
    Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t length = sizeof address;
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length);
        ::listen(socket_.get(), 4);
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }

    /// Waits for a connection, and makes it blocking.
    FileDescriptor accept() {
        FileDescriptor accepted;
        EXPECT_TRUE(waitUntil([&] {
            accepted = FileDescriptor(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            return bool(accepted);
        }));
        return accepted;
    }

    std::uint16_t port = 0;

private:
    FileDescriptor socket_;
};

std::string readAll(int socket) {
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
        text.append(buffer, count);
    return text;
}

class TCPConnectionTest : public ::testing::Test {
protected:
    std::unique_ptr<PosixTCPConnection> connect(NetworkEndpoint endpoint, TCPOptions options = {}) {
        auto connection = std::make_unique<PosixTCPConnection>(
            PosixTCPConnection::Environment{scheduler, interfaces, drains, resolveService},
            std::move(endpoint), options);
        connection->onState = [this](State state) { states.push_back(state); };
        connection->start();
        return connection;
    }

    EventLoopScheduler scheduler;
    InterfaceWatcher interfaces{scheduler};
    SocketDrains drains{scheduler};
    ServiceResolver resolveService = [this](const auto& service, auto done) {
        resolved.push_back(service.name);
        done(ServiceResolution(std::vector{NetworkEndpoint::HostPort{"127.0.0.1", listener.port}}));
        return std::shared_ptr<void>();
    };
    Listener listener;
    std::vector<State> states;
    std::vector<std::string> resolved;
};

TEST_F(TCPConnectionTest, CarriesBytesBothWaysAndDeliversTheEndAfterTheLastOfThem) {
    const auto connection = connect(NetworkEndpoint::HostPort{"127.0.0.1", listener.port});
    const FileDescriptor peer = listener.accept();
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));
    EXPECT_THAT(states, ElementsAre(State::preparing, State::ready));
    EXPECT_EQ(connection->remoteEndpoint(),
              NetworkEndpoint(NetworkEndpoint::HostPort{"127.0.0.1", listener.port}));

    connection->send(toBytes("hello, "));
    connection->send(toBytes("host"));
    ::send(peer.get(), "welcome", 7, 0);
    ::shutdown(peer.get(), SHUT_WR);

    std::string received;
    bool isComplete = false;
    std::function<void()> receiveMore = [&] {
        connection->receive(3, [&](TCPConnection::Received part) {
            EXPECT_LE(part.data.size(), 3u);
            EXPECT_FALSE(part.error);
            received += textOf(part.data);
            isComplete = part.isComplete;
            if (!isComplete)
                receiveMore();
        });
    };
    receiveMore();
    ASSERT_TRUE(waitUntil([&] { return isComplete; }));
    EXPECT_EQ(received, "welcome");
    EXPECT_EQ(connection->state(), State::ready);

    connection->cancel();
    EXPECT_EQ(readAll(peer.get()), "hello, host");
    ASSERT_TRUE(waitUntil([&] { return states.back() == State::cancelled; }));
}

TEST_F(TCPConnectionTest, FailsWhenRefusedOrNotResolved) {
    std::uint16_t unused = 0;
    {
        const Listener closed;
        unused = closed.port;
    }
    for (const auto& endpoint :
         {NetworkEndpoint(NetworkEndpoint::HostPort{"127.0.0.1", unused}),
          NetworkEndpoint(NetworkEndpoint::HostPort{"missing.invalid", listener.port})}) {
        states.clear();
        const auto connection = connect(endpoint);
        ASSERT_TRUE(waitUntil([&] { return connection->state() == State::failed; }))
            << endpoint.description();
        EXPECT_THAT(states, ElementsAre(State::preparing, State::failed));

        // A receive after the failure learns of it, and a cancel changes nothing.
        std::optional<std::string> error;
        connection->receive(10, [&](auto received) { error = received.error; });
        ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
        connection->cancel();
        EXPECT_EQ(connection->state(), State::failed);
    }
}

TEST_F(TCPConnectionTest, DialsAServiceAndServesAReceiveAskedForBeforeItWasReady) {
    const auto connection = connect(NetworkEndpoint::Service{"host", "_velmor._tcp", "local"});
    std::string received;
    connection->receive(100, [&](auto part) { received = textOf(part.data); });
    const FileDescriptor peer = listener.accept();
    ::send(peer.get(), "early", 5, 0);
    ASSERT_TRUE(waitUntil([&] { return received == "early"; }));
    EXPECT_THAT(resolved, ElementsAre("host"));
}

TEST_F(TCPConnectionTest, MayBeDestroyedByItsOwnHandler) {
    auto connection = connect(NetworkEndpoint::HostPort{"127.0.0.1", listener.port});
    connection->onState = [&](State state) {
        states.push_back(state);
        if (state == State::ready)
            connection.reset();
    };
    const FileDescriptor peer = listener.accept();
    ASSERT_TRUE(waitUntil([&] { return !connection; }));
    EXPECT_EQ(readAll(peer.get()), "");
    EXPECT_THAT(states, ElementsAre(State::preparing, State::ready));
}

/// The kernel lists each socket's timer: "02" with the time left is the keepalive timer.
std::optional<std::string> keepaliveTimerOf(std::uint16_t localPort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer;
        fields >> slot >> local >> remote >> state >> queues >> timer;
        if (std::stoul(local.substr(local.find(':') + 1), nullptr, 16) == localPort)
            return timer;
    }
    return std::nullopt;
}

TEST_F(TCPConnectionTest, ArmsTheKeepaliveThatItIsGiven) {
    const TCPOptions options{.keepalive = {{.idle = 15s, .interval = 5s, .count = 3}}};
    const auto connection = connect(NetworkEndpoint::HostPort{"127.0.0.1", listener.port}, options);
    const FileDescriptor peer = listener.accept();
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));

    sockaddr_in far{};
    socklen_t length = sizeof far;
    ::getpeername(peer.get(), reinterpret_cast<sockaddr*>(&far), &length);
    const auto timer = keepaliveTimerOf(ntohs(far.sin_port));
    ASSERT_TRUE(timer);
    // "02:jiffies": the keepalive timer, due in at most 15 s.
    EXPECT_EQ(timer->substr(0, 3), "02:");
    EXPECT_LE(std::stoul(timer->substr(3), nullptr, 16), 15'000u);
}

TEST_F(TCPConnectionTest, FailsOncePeerLeavesTooMuchUnread) {
    const auto connection = connect(NetworkEndpoint::HostPort{"127.0.0.1", listener.port});
    const FileDescriptor peer = listener.accept();
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));
    for (int megabyte = 0; megabyte < 64 && connection->state() == State::ready; ++megabyte) {
        connection->send(Bytes(1 << 20));
    }
    ASSERT_TRUE(waitUntil([&] { return states.back() == State::failed; }));
}

// Bytes sent from a thread without the main loop would wait there, once the kernel took no more,
// for a readiness that nobody watches, and those sent after them would wait behind them. A call
// from another thread is refused before it changes anything.
TEST_F(TCPConnectionTest, RefusesACallFromAnotherThread) {
    const std::pair<std::string_view, std::function<void(TCPConnection&)>> calls[] = {
        {"send", [](TCPConnection& connection) { connection.send(Bytes(8 << 20, 'x')); }},
        {"receive",
         [](TCPConnection& connection) { connection.receive(1, [](TCPConnection::Received) {}); }},
        {"cancel", [](TCPConnection& connection) { connection.cancel(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const auto connection = connect(NetworkEndpoint::HostPort{"127.0.0.1", listener.port});
        const FileDescriptor peer = listener.accept();
        ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));
        bool refused = false;
        std::thread([&] {
            try {
                call(*connection);
            } catch (const std::logic_error&) {
                refused = true;
            }
        }).join();
        EXPECT_TRUE(refused);

        // The connection goes on as though the call had not been made.
        ::send(peer.get(), "in", 2, 0);
        std::string in;
        connection->receive(2, [&](TCPConnection::Received part) { in = textOf(part.data); });
        connection->send(toBytes("out"));
        std::string out;
        char buffer[65536];
        ::fcntl(peer.get(), F_SETFL, O_NONBLOCK);
        EXPECT_TRUE(waitUntil(
            [&] {
                const ssize_t count = ::recv(peer.get(), buffer, sizeof buffer, 0);
                if (count > 0)
                    out.append(buffer, count);
                return out.ends_with("out") && !in.empty();
            },
            5s));
        EXPECT_EQ(in, "in");
        EXPECT_EQ(out.size(), 3u) << "what the other thread sent went out";
        EXPECT_EQ(connection->state(), State::ready);
    }
}

TEST_F(TCPConnectionTest, LetsQueuedBytesLeaveAfterTheConnectionIsDestroyed) {
    auto connection = connect(NetworkEndpoint::HostPort{"127.0.0.1", listener.port});
    const FileDescriptor peer = listener.accept();
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));
    // More than the kernel takes at once, and unread bytes that would otherwise reset it.
    const std::string large(8 << 20, 'x');
    ::send(peer.get(), "unread", 6, 0);
    connection->send(toBytes(large));
    connection.reset();
    EXPECT_EQ(drains.count(), 1u);

    std::string received;
    char buffer[65536];
    ::fcntl(peer.get(), F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(waitUntil([&] {
        const ssize_t count = ::recv(peer.get(), buffer, sizeof buffer, 0);
        if (count > 0)
            received.append(buffer, count);
        return count == 0;
    }));
    EXPECT_EQ(received.size(), large.size());
    ::shutdown(peer.get(), SHUT_WR);
    ASSERT_TRUE(waitUntil([&] { return drains.count() == 0; }));
}

} // namespace
} // namespace velmor::testing
