#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/QtWebSocket.h"
#include "support/WaitUntil.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace velmor::testing {
namespace {

/// A plain web-socket server on loopback, and the sockets it has accepted.
class Server {
public:
    Server() : server_(QString(), QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            QWebSocket* socket = server_.nextPendingConnection();
            socket->setMaxAllowedIncomingMessageSize(16 << 20);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived,
                             [this](const QByteArray& data) { received.push_back(data); });
            QObject::connect(socket, &QWebSocket::disconnected, [this] { ++disconnections; });
            accepted.push_back(socket);
        });
    }

    ~Server() { qDeleteAll(accepted); }

    std::string url() const {
        return fmt::format("ws://127.0.0.1:{}/v1/path", server_.serverPort());
    }

    std::vector<QWebSocket*> accepted;
    std::vector<QByteArray> received;
    int disconnections = 0;

private:
    QWebSocketServer server_;
};

class WebSocketTest : public ::testing::Test {
protected:
    std::unique_ptr<WebSocket> open(const std::string& url) {
        auto socket = std::make_unique<QtWebSocket>(scheduler, url);
        socket->onOpen = [this] { events.push_back("open"); };
        socket->onMessage = [this](WebSocket::Message message) {
            events.push_back((message.isBinary ? "binary " : "text ") +
                             std::string(textOf(message.data)));
        };
        socket->onEnd = [this](WebSocket::Ending ending) {
            events.push_back("end");
            this->ending = ending;
        };
        socket->start();
        return socket;
    }

    EventLoopScheduler scheduler;
    Server server;
    std::vector<std::string> events;
    std::optional<WebSocket::Ending> ending;
};

TEST_F(WebSocketTest, CarriesMessagesAndReportsTheServersCloseCode) {
    const auto socket = open(server.url());
    EXPECT_FALSE(socket->send(toBytes("early")));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1 && !server.accepted.empty(); }));
    EXPECT_TRUE(socket->send(toBytes("from the phone")));
    ASSERT_TRUE(waitUntil([&] { return !server.received.empty(); }));
    server.accepted[0]->sendBinaryMessage("from the host");
    server.accepted[0]->sendTextMessage("as text");
    server.accepted[0]->close(QWebSocketProtocol::CloseCode(4005));
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));

    EXPECT_THAT(events,
                ::testing::ElementsAre("open", "binary from the host", "text as text", "end"));
    EXPECT_EQ(ending->closeCode, 4005);
    EXPECT_THAT(server.received, ::testing::ElementsAre("from the phone"));
    EXPECT_FALSE(socket->send(toBytes("late")));
}

TEST_F(WebSocketTest, EndsWhenAMessageIsTooLarge) {
    const auto socket = open(server.url());
    ASSERT_TRUE(waitUntil([&] { return !server.accepted.empty() && !events.empty(); }));
    server.accepted[0]->sendBinaryMessage(QByteArray(WebSocket::largestMessage, 'a'));
    server.accepted[0]->sendBinaryMessage(QByteArray(WebSocket::largestMessage + 1, 'b'));
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].size(), std::string("binary ").size() + WebSocket::largestMessage);
    EXPECT_EQ(ending->closeCode, QWebSocketProtocol::CloseCodeTooMuchData);
}

TEST_F(WebSocketTest, EndsWhenTheServerSendsFasterThanMessagesAreHandedOn) {
    const auto socket = open(server.url());
    ASSERT_TRUE(waitUntil([&] { return !server.accepted.empty() && !events.empty(); }));
    for (int i = 0; i < 20'000; ++i)
        server.accepted[0]->sendBinaryMessage("abc");
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }, 10s));
    EXPECT_THAT(ending->reason, ::testing::HasSubstr("faster than it is read"));
    EXPECT_LE(events.size(), QtWebSocket::mostUnreadMessages + 2);
    EXPECT_TRUE(waitUntil([&] { return server.disconnections == 1; }));
}

TEST_F(WebSocketTest, EndsWithoutAMessageWhenTheServerDropsOutInsideAFrame) {
    // A server that upgrades by hand, then sends a binary frame that announces 1,000 bytes,
    // brings 10 and drops the connection.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    QObject::connect(&raw, &QTcpServer::newConnection, [&raw] {
        QTcpSocket* connection = raw.nextPendingConnection();
        QObject::connect(connection, &QIODevice::readyRead, [connection] {
            const QByteArray request = connection->readAll();
            const qsizetype at = request.indexOf("Sec-WebSocket-Key: ") + 19;
            const QByteArray key = request.mid(at, request.indexOf("\r\n", at) - at);
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                         QCryptographicHash::Sha1)
                    .toBase64();
            connection->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                              "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                              accept + "\r\n\r\n" + QByteArray("\x82\x7e\x03\xe8", 4) +
                              QByteArray(10, 'a'));
            connection->flush();
            connection->abort();
        });
    });
    const auto socket = open(fmt::format("ws://127.0.0.1:{}/v1/path", raw.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
    EXPECT_THAT(events, ::testing::ElementsAre("open", "end"));
}

TEST_F(WebSocketTest, ClosesWithTheGivenCodeAndSendsWhatWasQueuedFirst) {
    auto socket = open(server.url());
    ASSERT_TRUE(waitUntil([&] { return !server.accepted.empty() && !events.empty(); }));
    std::optional<int> code;
    QObject::connect(server.accepted[0], &QWebSocket::disconnected,
                     [&, peer = server.accepted[0]] { code = peer->closeCode(); });
    ASSERT_TRUE(socket->send(toBytes(std::string(300'000, 'q'))));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    socket.reset();
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, QWebSocketProtocol::CloseCodePolicyViolated);
    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_EQ(server.received[0].size(), 300'000);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(WebSocketTest, EndsAtOnceForAURLThatCantBeOpened) {
    for (const std::string url : {"https://127.0.0.1/", "wss://", "not a url"}) {
        ending.reset();
        const auto socket = open(url);
        EXPECT_FALSE(ending);
        ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
        EXPECT_FALSE(ending->httpStatus);
    }
}

} // namespace
} // namespace velmor::testing
