#include "VelmorPlatform/Linux/Updater/FeedRequest.h"

#include "VelmorPlatform/Linux/Updater/UpdateFeed.h"

#include <QSslSocket>

#include <limits>

namespace velmor {
namespace {

/// What the socket holds before the request reads it, so that a server which sends faster than
/// the request reads fills no more than this.
constexpr qint64 socketBufferSize = 16 * 1024;

constexpr int httpsPort = 443;

/// All the bytes that one answer may take.
constexpr std::size_t maximumAnswerSize = UpdateFeed::maximumSize + FeedRequest::maximumFramingSize;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int digitOf(char character, int base) {
    if (character >= '0' && character <= '9')
        return character - '0';
    const char lower = char(character | 0x20);
    return base == 16 && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// A count written in `base`, saturated; nothing when the text is not one.
std::optional<std::size_t> countOf(QByteArrayView digits, int base) {
    if (digits.isEmpty())
        return std::nullopt;
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
    std::size_t count = 0;
    for (const char character : digits) {
        const int digit = digitOf(character, base);
        if (digit < 0)
            return std::nullopt;
        count = count > (largest - std::size_t(digit)) / std::size_t(base)
                    ? largest
                    : count * std::size_t(base) + std::size_t(digit);
    }
    return count;
}

QByteArray requestFor(const QUrl& url) {
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(httpsPort) != httpsPort)
        host += ':' + QByteArray::number(url.port());
    // Asking for the body as it is keeps the server from sending a small answer that inflates.
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Velmor\r\n\r\n";
}

FeedRequest::Failure failureOf(QAbstractSocket::SocketError error) {
    using enum QAbstractSocket::SocketError;
    switch (error) {
    case SslHandshakeFailedError:
        return FeedRequest::Failure::untrusted;
    case HostNotFoundError:
    case ConnectionRefusedError:
    case NetworkError:
    case SocketAccessError:
    case SocketResourceError:
    case SocketTimeoutError:
    case TemporaryError:
    case UnsupportedSocketOperationError:
    case ProxyConnectionRefusedError:
    case ProxyConnectionClosedError:
    case ProxyConnectionTimeoutError:
    case ProxyNotFoundError:
    case ProxyProtocolError:
    case ProxyAuthenticationRequiredError:
        return FeedRequest::Failure::unreachable;
    default:
        return FeedRequest::Failure::endedEarly;
    }
}

} // namespace

FeedRequest::FeedRequest(Scheduler& scheduler, std::string_view url, Completion<Result> done)
    : scheduler_(scheduler), done_(std::move(done)) {
    connectTo(QUrl(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode));
}

FeedRequest::~FeedRequest() {
    // Destroying a socket that is open ends it with signals of its own, which must not come here.
    if (socket_)
        socket_->disconnect();
}

void FeedRequest::connectTo(const QUrl& url) {
    url_ = url;
    stage_ = Stage::statusLine;
    received_ = 0;
    unparsed_.clear();
    body_.clear();

    socket_ = std::make_unique<QSslSocket>();
    socket_->setReadBufferSize(socketBufferSize);
    QSslSocket* socket = socket_.get();
    QObject::connect(socket, &QSslSocket::encrypted, socket,
                     [this, socket] { socket->write(requestFor(url_)); });
    QObject::connect(socket, &QIODevice::readyRead, socket, [this] { receive(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { hungUp(); });
    QObject::connect(
        socket, &QAbstractSocket::errorOccurred, socket,
        [this, socket](QAbstractSocket::SocketError error) {
            // The end of the connection may also end the body: that is for `hungUp` to say.
            if (error == QAbstractSocket::RemoteHostClosedError)
                return;
            // A handshake that fails with no fault in the certificate failed on what the server
            // sent, not on whom it claimed to be: plain text, or a TLS that isn't spoken here.
            const bool isUnreadable = error == QAbstractSocket::SslHandshakeFailedError &&
                                      socket->sslHandshakeErrors().isEmpty();
            end(std::unexpected(Error{isUnreadable ? Failure::unreadable : failureOf(error)}));
        });
    socket->connectToHostEncrypted(url.host(), quint16(url.port(httpsPort)));
}

void FeedRequest::receive() {
    while (socket_->bytesAvailable() > 0 && !next_.isPending()) {
        const QByteArray data = socket_->read(socketBufferSize);
        received_ += std::size_t(data.size());
        unparsed_ += data;
        parse();
        if (received_ > maximumAnswerSize)
            end(std::unexpected(Error{Failure::answerTooLarge}));
    }
}

void FeedRequest::hungUp() {
    receive();
    if (next_.isPending())
        return;
    if (stage_ == Stage::bodyUntilClose)
        return end(std::move(body_));
    end(std::unexpected(Error{Failure::endedEarly}));
}

void FeedRequest::parse() {
    qsizetype parsed = 0;
    while (!next_.isPending() && parsed < unparsed_.size()) {
        const qsizetype available = unparsed_.size() - parsed;
        if (stage_ == Stage::sizedBody || stage_ == Stage::chunkData ||
            stage_ == Stage::bodyUntilClose) {
            const qsizetype size = stage_ == Stage::bodyUntilClose
                                       ? available
                                       : qsizetype(std::min(remaining_, std::size_t(available)));
            body_.append(unparsed_.constData() + parsed, std::size_t(size));
            parsed += size;
            remaining_ -= std::size_t(size);
            checkBody();
            continue;
        }
        const qsizetype lineEnd = unparsed_.indexOf('\n', parsed);
        if (lineEnd < 0)
            break;
        QByteArrayView line(unparsed_.constData() + parsed, lineEnd - parsed);
        parsed = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!parseLine(line.toByteArray()))
            end(std::unexpected(Error{Failure::unreadable}));
    }
    unparsed_.remove(0, parsed);
}

bool FeedRequest::parseLine(const QByteArray& line) {
    switch (stage_) {
    case Stage::statusLine:
        return parseStatusLine(line);
    case Stage::headers:
        if (!line.isEmpty())
            return parseHeader(line);
        endHead();
        return true;
    case Stage::chunkSize: {
        const qsizetype extension = line.indexOf(';');
        const QByteArray size = (extension < 0 ? line : line.first(extension)).trimmed();
        const auto count = countOf(size, 16);
        if (!count)
            return false;
        remaining_ = *count;
        stage_ = remaining_ == 0 ? Stage::trailers : Stage::chunkData;
        if (remaining_ > UpdateFeed::maximumSize - body_.size())
            end(std::unexpected(Error{Failure::feedTooLarge}));
        return true;
    }
    case Stage::chunkEnd:
        stage_ = Stage::chunkSize;
        return line.isEmpty();
    case Stage::trailers:
        if (line.isEmpty())
            end(std::move(body_));
        return true;
    default:
        return false;
    }
}

bool FeedRequest::parseStatusLine(const QByteArray& line) {
    // "HTTP/1.1 200 OK": the reason after the code is the server's own text, and is not kept.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ' ||
        (line.size() > 12 && line[12] != ' '))
        return false;
    const auto status = countOf(QByteArrayView(line).sliced(9, 3), 10);
    if (!status)
        return false;
    status_ = int(*status);
    contentLength_.reset();
    isChunked_ = false;
    isEncoded_ = false;
    location_.clear();
    stage_ = Stage::headers;
    return true;
}

bool FeedRequest::parseHeader(const QByteArray& line) {
    // A folded line continues a header that is not one of those read here.
    if (line.startsWith(' ') || line.startsWith('\t'))
        return true;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        const auto length = countOf(value, 10);
        if (!length || (contentLength_ && contentLength_ != length))
            return false;
        contentLength_ = length;
    } else if (name == "transfer-encoding") {
        isChunked_ = value.toLower() == "chunked";
        isEncoded_ = isEncoded_ || !isChunked_;
    } else if (name == "content-encoding") {
        isEncoded_ = isEncoded_ || value.toLower() != "identity";
    } else if (name == "location") {
        location_ = value;
    }
    return true;
}

void FeedRequest::endHead() {
    // An interim answer comes before the real one.
    if (status_ >= 100 && status_ < 200 && status_ != 101) {
        stage_ = Stage::statusLine;
        return;
    }
    if (isRedirect(status_) && !location_.isEmpty())
        return redirect();
    if (status_ < 200 || status_ >= 300)
        return end(std::unexpected(Error{Failure::status, status_}));
    if (isEncoded_)
        return end(std::unexpected(Error{Failure::unreadable}));
    if (isChunked_) {
        stage_ = Stage::chunkSize;
    } else if (contentLength_) {
        if (*contentLength_ > UpdateFeed::maximumSize)
            return end(std::unexpected(Error{Failure::feedTooLarge}));
        stage_ = Stage::sizedBody;
        remaining_ = *contentLength_;
        checkBody();
    } else {
        stage_ = Stage::bodyUntilClose;
    }
}

void FeedRequest::redirect() {
    if (++redirects_ > maximumRedirects)
        return end(std::unexpected(Error{Failure::tooManyRedirects}));
    const QUrl next = url_.resolved(QUrl::fromEncoded(location_, QUrl::StrictMode));
    if (!UpdateFeed::isSecureURL(next.toString(QUrl::FullyEncoded).toStdString()))
        return end(std::unexpected(Error{Failure::insecureRedirect}));
    // This runs inside a signal of the socket, which can't be replaced before it has returned.
    socket_->disconnect();
    next_ = scheduler_.post([this, next] { connectTo(next); });
}

void FeedRequest::checkBody() {
    if (body_.size() > UpdateFeed::maximumSize)
        return end(std::unexpected(Error{Failure::feedTooLarge}));
    if (remaining_ > 0 || stage_ == Stage::bodyUntilClose)
        return;
    if (stage_ == Stage::sizedBody)
        return end(std::move(body_));
    stage_ = Stage::chunkEnd;
}

void FeedRequest::end(Result result) {
    if (next_.isPending() || !done_)
        return;
    // The socket can't be closed from inside its own signal, but it says nothing more.
    socket_->disconnect();
    next_ = scheduler_.post([this, result = std::move(result)]() mutable {
        socket_.reset();
        std::exchange(done_, nullptr)(std::move(result));
    });
}

} // namespace velmor
