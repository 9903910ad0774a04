#include "VelmorPlatform/Linux/Network/QtWebSocket.h"

#include "VelmorPlatform/Log.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>

namespace velmor {
namespace {

constexpr Logger logger("network");

/// Qt tells of a refused upgrade only in its error text.
std::optional<int> refusedStatus(const QString& error) {
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const auto match = status.match(error);
    return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
}

/// The reason that ends a socket whose server leaves the backlog past `largestBacklog`.
constexpr std::string_view unreadBacklog = "the server leaves what is sent unread";

/// What waits to leave: Qt counts only what it hasn't encrypted yet as the socket's own.
std::int64_t backlogOf(const QWebSocket& socket) {
    std::int64_t bytes = socket.bytesToWrite();
    if (const auto* tls = socket.findChild<QSslSocket*>())
        bytes += tls->encryptedBytesToWrite();
    return bytes;
}

/// Calls `exceeded` once the socket's backlog passes the bound after something was received.
/// Qt answers pings by itself, past `send`'s own check.
void watchBacklog(QWebSocket& socket, QObject* context, std::function<void()> exceeded) {
    QAbstractSocket* transport = socket.findChild<QAbstractSocket*>();
    if (!transport)
        return;
    // Queued, so that it runs after Qt has answered what was read.
    QObject::connect(
        transport, &QIODevice::readyRead, context,
        [&socket, exceeded = std::move(exceeded)] {
            if (backlogOf(socket) > QtWebSocket::largestBacklog)
                exceeded();
        },
        Qt::QueuedConnection);
}

/// Drops the connection on a later turn: Qt may still be inside the socket's own calls.
void abortSoon(QWebSocket* socket) {
    QTimer::singleShot(0, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace

QtWebSocket::QtWebSocket(Scheduler& scheduler, std::string url)
    : url_(std::move(url)), events_(scheduler) {}

QtWebSocket::~QtWebSocket() {
    letGo(goingAway);
}

void QtWebSocket::start() {
    if (socket_ || hasEnded_)
        return;
    const QUrl url(QString::fromStdString(url_), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"wss" && url.scheme() != u"ws") || url.host().isEmpty())
        return end({.reason = "the URL can't be opened"});

    socket_ = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::VersionLatest);
    socket_->setMaxAllowedIncomingMessageSize(largestMessage);
    socket_->setMaxAllowedIncomingFrameSize(largestMessage);
    QWebSocket* socket = socket_.get();

    QObject::connect(socket, &QWebSocket::connected, [this] {
        isOpen_ = true;
        events_.post([this] { notify(onOpen); });
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& data) {
        receive({true, Bytes(data.begin(), data.end())});
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
        const QByteArray data = text.toUtf8();
        receive({false, Bytes(data.begin(), data.end())});
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [this, socket] {
                         const QString error = socket->errorString();
                         end({.httpStatus = refusedStatus(error), .reason = error.toStdString()});
                     });
    QObject::connect(socket, &QWebSocket::sslErrors, [this](const QList<QSslError>& errors) {
        end({.reason =
                 errors.isEmpty() ? "TLS failed" : errors.front().errorString().toStdString()});
    });
    QObject::connect(socket, &QWebSocket::disconnected, [this, socket] {
        Ending ending{.reason = socket->closeReason().toStdString()};
        // Qt reports the code of the server's close frame, and "abnormal" when none came.
        if (isOpen_ && socket->closeCode() != QWebSocketProtocol::CloseCodeAbnormalDisconnection)
            ending.closeCode = static_cast<std::uint16_t>(socket->closeCode());
        if (ending.reason.empty())
            ending.reason = ending.closeCode ? "closed by the server" : "connection lost";
        end(std::move(ending));
    });
    socket_->open(url);
    watchBacklog(*socket, socket, lifetime_.guard([this] { cutOff(std::string(unreadBacklog)); }));
}

void QtWebSocket::receive(Message message) {
    if (hasEnded_)
        return;
    if (unreadMessages_ == mostUnreadMessages ||
        message.data.size() > largestUnreadBytes - unreadBytes_)
        return cutOff("the server sends faster than it is read");
    ++unreadMessages_;
    unreadBytes_ += message.data.size();
    events_.post([this, message = std::move(message)] {
        --unreadMessages_;
        unreadBytes_ -= message.data.size();
        notify(onMessage, message);
    });
}

bool QtWebSocket::send(ByteSpan bytes) {
    if (!isOpen_ || hasEnded_)
        return false;
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    if (backlogOf(*socket_) + data.size() > largestBacklog) {
        cutOff(std::string(unreadBacklog));
        return false;
    }
    return socket_->sendBinaryMessage(data) == data.size();
}

void QtWebSocket::cutOff(std::string reason) {
    end({.reason = std::move(reason)});
    if (!socket_)
        return;
    // A server that takes nothing would never take a close frame either.
    QWebSocket* socket = socket_.release();
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->setParent(QCoreApplication::instance());
    abortSoon(socket);
}

void QtWebSocket::close(std::uint16_t code) {
    hasEnded_ = true;
    events_.clear();
    letGo(code);
}

void QtWebSocket::end(Ending ending) {
    if (hasEnded_)
        return;
    hasEnded_ = true;
    isOpen_ = false;
    logger.info("web_socket_ended status={} code={} reason={}", ending.httpStatus.value_or(0),
                ending.closeCode.value_or(0), ending.reason);
    events_.post([this, ending = std::move(ending)] { notify(onEnd, ending); });
}

void QtWebSocket::letGo(std::uint16_t code) {
    if (!socket_)
        return;
    // The socket lives on by itself until the server answers the close frame, or the time is up.
    QWebSocket* socket = socket_.release();
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    // The application deletes what is still closing when it ends.
    socket->setParent(QCoreApplication::instance());
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(closingLimit), socket,
                       [socket] {
                           socket->abort();
                           socket->deleteLater();
                       });
    watchBacklog(*socket, socket, [socket] { abortSoon(socket); });
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
    else
        socket->abort();
}

} // namespace velmor
