#pragma once

#include "support/Network/FarEnd.h"

#include "VelmorPlatform/Network/PathMonitor.h"
#include "VelmorPlatform/Network/ServiceBrowser.h"
#include "VelmorPlatform/Network/TCPConnection.h"
#include "VelmorPlatform/Network/WebSocket.h"

#include <map>

namespace velmor::testing {

class FakeTCP : public FarEnd<TCPConnection> {
public:
    using FarEnd::FarEnd;
    static std::unique_ptr<TCPConnection> makeObject(std::shared_ptr<FakeTCP> end);

    NetworkEndpoint endpoint;
    TCPOptions options;
    std::optional<NetworkEndpoint> remoteEndpoint;
    bool isStarted = false;
    std::vector<Bytes> sent;
    /// The peer acknowledges what is sent at once, unless this holds.
    bool holdsAcknowledgement = false;
    /// The owner closed the connection with `abort()`.
    bool wasAborted = false;

    void report(TCPConnection::State state);
    /// The peer acknowledges everything sent so far, which ends `holdsAcknowledgement`.
    void acknowledge();
    void reportViability(bool viable);

    /// Adds to what the owner can receive.
    void deliver(ByteSpan bytes);
    void endStream(std::optional<std::string> error = std::nullopt);

private:
    class Object;
    void serveReceive();

    TCPConnection::State state_ = TCPConnection::State::setup;
    TCPConnection::Received unread_;
    std::size_t wanted_ = 0;
    Completion<TCPConnection::Received> receiver_;
};

class FakeBrowser : public FarEnd<ServiceBrowser> {
public:
    using FarEnd::FarEnd;
    static std::unique_ptr<ServiceBrowser> makeObject(std::shared_ptr<FakeBrowser> end);

    std::string serviceType;
    bool isStarted = false;

    void report(ServiceBrowser::State state);
    /// Reports them as all the results, and as what changed since the last report.
    void reportResults(std::vector<NetworkEndpoint> results);
    /// Reports what changed, and all the results to an owner that asks for them.
    void reportChanges(std::vector<ServiceBrowser::Change> changes);

private:
    class Object;
    std::map<std::string, NetworkEndpoint> reported_;
};

class FakePath : public FarEnd<PathMonitor> {
public:
    using FarEnd::FarEnd;
    static std::unique_ptr<PathMonitor> makeObject(std::shared_ptr<FakePath> end);

    bool isStarted = false;

    void report(NetworkPathStatus status);

private:
    class Object;
};

class FakeWebSocket : public FarEnd<WebSocket> {
public:
    using FarEnd::FarEnd;
    static std::unique_ptr<WebSocket> makeObject(std::shared_ptr<FakeWebSocket> end);

    std::string url;
    bool isStarted = false;
    std::vector<Bytes> sent;
    /// The code with which the owner closed the socket.
    std::optional<std::uint16_t> closeCode;

    void open();
    void deliver(Bytes message, bool isBinary = true);
    void end(WebSocket::Ending ending = {});

private:
    class Object;
    bool isOpen_ = false;
};

} // namespace velmor::testing
