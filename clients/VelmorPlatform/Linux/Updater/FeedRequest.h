#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <QByteArray>
#include <QUrl>

#include <expected>
#include <memory>
#include <string>

class QSslSocket;

namespace velmor {

/// One GET of the update feed over https. Everything that the server sends is held to a bound,
/// the status line and headers too, and nothing of it but the body comes back: not its reason
/// phrase, nor any other text of its own. The request asks for the body as it is, never
/// compressed, and follows a few redirects to other https addresses.
class FeedRequest final {
public:
    /// What one answer may take, beyond its body: the status line, the headers, and the framing of
    /// a chunked body.
    static constexpr std::size_t maximumFramingSize = 16 * 1024;
    /// Redirects followed in one request; one more fails with `tooManyRedirects`.
    static constexpr int maximumRedirects = 5;

    enum class Failure {
        /// The system could not reach the server, or lost the way to it.
        unreachable,
        /// The handshake found fault with the server's certificate.
        untrusted,
        /// The connection ended, or failed otherwise, before the answer was whole.
        endedEarly,
        /// A server that speaks no TLS spoken here, or an answer that is not plain HTTP/1 or
        /// whose body comes coded.
        unreadable,
        /// The answer passed `UpdateFeed::maximumSize` and `maximumFramingSize` together.
        answerTooLarge,
        /// The body passed `UpdateFeed::maximumSize`.
        feedTooLarge,
        /// A redirect to an address that isn't https.
        insecureRedirect,
        tooManyRedirects,
        /// An answer other than a success or a redirect that names where to.
        status,
    };
    struct Error {
        Failure failure;
        /// The HTTP status, for `status`.
        int status = 0;
    };
    using Result = std::expected<std::string, Error>;

    /// Starts at once, and ends with `done` on a later turn unless destroyed first. `url` is https.
    FeedRequest(Scheduler& scheduler, std::string_view url, Completion<Result> done);
    ~FeedRequest();

private:
    enum class Stage {
        statusLine,
        headers,
        sizedBody,
        chunkSize,
        chunkData,
        chunkEnd,
        trailers,
        bodyUntilClose
    };

    void connectTo(const QUrl& url);
    void receive();
    void hungUp();
    void parse();
    bool parseLine(const QByteArray& line);
    bool parseStatusLine(const QByteArray& line);
    bool parseHeader(const QByteArray& line);
    void endHead();
    void redirect();
    /// Ends the answer when its body is whole or too large.
    void checkBody();
    void end(Result result);

    Scheduler& scheduler_;
    Completion<Result> done_;
    Task next_;
    QUrl url_;
    int redirects_ = 0;
    std::unique_ptr<QSslSocket> socket_;

    // The answer under way.
    Stage stage_ = Stage::statusLine;
    std::size_t received_ = 0;
    QByteArray unparsed_;
    int status_ = 0;
    std::optional<std::size_t> contentLength_;
    bool isChunked_ = false;
    /// Whether the body comes in a coding other than chunks.
    bool isEncoded_ = false;
    std::size_t remaining_ = 0;
    QByteArray location_;
    std::string body_;
};

} // namespace velmor
