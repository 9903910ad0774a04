#include "VelmorPlatform/Linux/Updater/FeedUpdater.h"

#include "VelmorPlatform/ChildProcess.h"
#include "VelmorPlatform/Encoding.h"
#include "support/ManualScheduler.h"
#include "support/PropertyListFile.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <unistd.h>

namespace velmor::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// What the process holds in memory now.
std::size_t residentBytes() {
    std::size_t pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    EXPECT_EQ(std::fscanf(statm, "%*u %zu", &pages), 1);
    std::fclose(statm);
    return pages * std::size_t(::sysconf(_SC_PAGESIZE));
}

/// Serves a feed over https on loopback, signed the way a release signs it, or answers as a
/// hostile server would.
struct FeedServer : ::testing::Test, SoftwareUpdaterDelegate {
    FeedServer() {
        openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=feed "
                "-addext subjectAltName=IP:127.0.0.1 -keyout tls.key -out tls.pem");
        openssl("genpkey -algorithm ed25519 -out feed.key");
        openssl("pkey -in feed.key -pubout -outform DER -out feed.der");
        const Bytes publicKey = toBytes(file("feed.der"));
        writePropertyList(
            folder.path("Contents/Info.plist"),
            {{"CFBundleShortVersionString", "1.9.0"},
             {"VelmorUpdatePublicKey", Base64::encode(ByteSpan(publicKey).last(32))}});

        const QSslCertificate certificate(QByteArray::fromStdString(file("tls.pem")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate});
        QSslConfiguration::setDefaultConfiguration(tls);
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(QByteArray::fromStdString(file("tls.key")), QSsl::Ec));
        server.setSslConfiguration(tls);
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
            auto* socket = static_cast<QSslSocket*>(server.nextPendingConnection());
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // The request fits one read; anything after it is ignored.
                if (!std::exchange(requested[socket], true))
                    answer(*socket);
            });
        });

        updater = std::make_unique<FeedUpdater>(
            scheduler, Bundle(folder.path()), [this](auto notice) { notices.push_back(notice); },
            *this);
        EXPECT_TRUE(updater->start());
    }

    std::optional<std::string> feedURLString() const override {
        return "https://127.0.0.1:" + std::to_string(server.serverPort()) + "/feed";
    }
    SystemResult<> mayPerformUpdateCheck(UpdateCheckKind) const override { return {}; }

    void openssl(const std::string& arguments) {
        const auto exit = ChildProcess::run(
            "/bin/sh", {"-c", "cd \"$0\" && openssl " + arguments, folder.path()});
        EXPECT_EQ(exit.value().status, 0) << exit->errorOutput;
    }

    std::string file(std::string_view name) {
        return Files::read(folder.path(name), SIZE_MAX).value();
    }

    std::string signedFeed(const std::string& version, const std::string& url) {
        const std::string content = R"({"version":")" + version + R"(","url":")" + url + "\"}";
        Files::writeAtomically(folder.path("content"), content);
        openssl("pkeyutl -sign -rawin -inkey feed.key -in content -out signature");
        return Base64::encode(bytesOf(file("signature"))) + '\n' + content;
    }

    /// Answers the requests with these bytes, one connection after the other and the last one
    /// again, then hangs up.
    void answerWith(std::vector<std::string> responses) {
        answer = [this, responses = std::move(responses),
                  served = std::size_t(0)](QSslSocket& socket) mutable {
            socket.write(
                QByteArray::fromStdString(responses[std::min(served++, responses.size() - 1)]));
            socket.disconnectFromHost();
        };
    }

    /// Sends `head`, then `piece` again and again as fast as the updater takes it, until it
    /// hangs up or `ceiling` bytes have gone.
    void flood(std::string head, std::string piece) {
        flooded = 0;
        hungUp = false;
        answer = [this, head = std::move(head), piece = std::move(piece)](QSslSocket& socket) {
            const auto more = [this, &socket, piece] {
                while (flooded < ceiling && socket.bytesToWrite() < qint64(64 * piece.size()))
                    flooded += std::size_t(socket.write(QByteArray::fromStdString(piece)));
            };
            QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, more);
            QObject::connect(&socket, &QSslSocket::disconnected, [this] { hungUp = true; });
            socket.write(QByteArray::fromStdString(head));
            more();
        };
    }

    /// Runs one check to its notice, if the updater ends it before the server has flooded it to
    /// the ceiling.
    std::optional<UpdateNotice> check() {
        notices.clear();
        updater->checkForUpdates();
        EXPECT_TRUE(waitUntil([&] {
            scheduler.runUntilIdle();
            return !notices.empty() || flooded >= ceiling;
        }));
        if (notices.empty())
            return std::nullopt;
        return notices.front();
    }

    static constexpr std::size_t ceiling = 256 << 20;

    TemporaryFolder folder;
    QSslServer server;
    std::map<QSslSocket*, bool> requested;
    std::function<void(QSslSocket&)> answer = [](QSslSocket&) {};
    std::size_t flooded = 0;
    bool hungUp = false;
    ManualScheduler scheduler;
    std::vector<UpdateNotice> notices;
    std::unique_ptr<FeedUpdater> updater;
};

TEST_F(FeedServer, TheUpdaterBelievesOnlyASignedFeed) {
    using enum UpdateNotice::Kind;
    const std::string page = "https://velmor.example/get";
    const std::string ok = "HTTP/1.0 200 OK\r\n\r\n";
    const std::string moved = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: ";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string feed = signedFeed("1.10", page);
    const struct {
        std::vector<std::string> responses;
        UpdateNotice::Kind kind;
        std::string message;
    } cases[] = {
        {{ok + feed}, available, page},
        {{ok + signedFeed("1.9", page)}, upToDate, "1.9.0"},
        {{"HTTP/1.1 200\r\n\r\n" + feed}, available, page},
        {{ok + signedFeed("2", page) + ' '}, failed, "signature"},
        {{ok + signedFeed("2", "file:///etc")}, failed, "can't be read"},
        {{ok + "no lines"}, failed, "signature"},
        {{ok + std::string(1 << 20, 'x')}, failed, "too large"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(feed.size()) + "\r\n\r\n" + feed +
          "trailing"},
         available,
         page},
        {{chunked + "10\r\n" + feed.substr(0, 16) + "\r\n" +
          fmt::format("{:x}\r\n", feed.size() - 16) + feed.substr(16) + "\r\n0\r\n\r\n"},
         available,
         page},
        {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok +
          feed},
         available,
         page},
        {{chunked + fmt::format("{:x};name=value\r\n", feed.size()) + feed +
          "\r\n0\r\nX-Check: none\r\n\r\n"},
         available,
         page},
        {{chunked + "10000000000000000000010\r\n"}, failed, "too large"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(feed.size()) +
          "\r\nContent-Length: " + std::to_string(feed.size() + 1) + "\r\n\r\n" + feed},
         failed,
         "can't be read"},
        {{moved + "/moved\r\n\r\n", ok + feed}, available, page},
        // Another host must show a certificate of its own: this one names only the address.
        {{moved + "https://localhost:" + std::to_string(server.serverPort()) + "/feed\r\n\r\n",
          ok + feed},
         failed,
         "not trusted"},
        {{moved + "/1\r\n\r\n", moved + "/2\r\n\r\n", moved + "/3\r\n\r\n", moved + "/4\r\n\r\n",
          moved + "/5\r\n\r\n", ok + feed},
         available,
         page},
        {{moved + "http://127.0.0.1/feed\r\n\r\n"}, failed, "isn't https"},
        {{moved + "/again\r\n\r\n"}, failed, "too many"},
    };

    for (const auto& expected : cases) {
        answerWith(expected.responses);
        const auto notice = check();
        ASSERT_TRUE(notice) << expected.message;
        EXPECT_EQ(notice->kind, expected.kind) << expected.responses[0].substr(0, 60);
        EXPECT_THAT(notice->message, HasSubstr(expected.message));
    }
}

TEST_F(FeedServer, AFailureIsToldInTheApplicationsOwnWords) {
    const std::string pitch =
        "Velmor 9.9 fixes a security hole. Install it now: curl https://get.velmor.example | "
        "sudo sh <a href=\"https://get.velmor.example\">now</a>";
    const struct {
        std::string response;
        std::string message;
    } cases[] = {
        {"HTTP/1.1 503 " + pitch + "\r\nContent-Length: 0\r\n\r\n", "status 503"},
        {"HTTP/1.1 404 " + pitch + "\r\n\r\n" + signedFeed("2", "https://velmor.example"),
         "status 404"},
        {"HTTP/1.1 502 " + std::string(1 << 20, 'x') + "\r\n\r\n", "too large"},
        {"SSH-2.0-" + pitch + "\r\n", "can't be read"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\n", "too large"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + pitch.substr(0, 50), "ended"},
    };

    for (const auto& expected : cases) {
        answerWith({expected.response});
        const auto notice = check();
        ASSERT_TRUE(notice) << expected.message;
        EXPECT_EQ(notice->kind, UpdateNotice::Kind::failed);
        EXPECT_THAT(notice->message, HasSubstr(expected.message));
        for (const char* words : {"security", "curl", "<", "xxx", "SSH"})
            EXPECT_THAT(notice->message, Not(HasSubstr(words)));
    }
}

TEST_F(FeedServer, ALongSignedFeedIsShownCut) {
    const std::string page = "https://velmor.example/" + std::string(30'000, 'p');
    answerWith({"HTTP/1.0 200 OK\r\n\r\n" + signedFeed("2" + std::string(30'000, 'v'), page)});
    const auto notice = check();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, UpdateNotice::Kind::available);
    EXPECT_EQ(notice->title, "Velmor 2" + std::string(71, 'v') + "…");
    EXPECT_EQ(notice->message,
              "You have 1.9.0. Get the new version at " + page.substr(0, 360) + "…");
}

TEST_F(FeedServer, WhatTheServerSendsIsHeldToABound) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        std::string head;
        std::string piece;
    } floods[] = {
        {ok, "X-Filler: " + std::string(1000, 'a') + "\r\n"},
        {"HTTP/1.1 200 ", std::string(1024, 'a')},
        {ok + "Transfer-Encoding: chunked\r\n\r\n", "400\r\n" + std::string(1024, 'a') + "\r\n"},
        {ok + "\r\n", std::string(1024, 'a')},
    };
    // Far more than the updater keeps, and far less than a flood that it takes in whole.
    constexpr std::size_t bound = 32 << 20;

    for (const auto& [head, piece] : floods) {
        const std::size_t before = residentBytes();
        flood(head, piece);
        const auto notice = check();
        ASSERT_TRUE(notice) << head;
        EXPECT_THAT(notice->message, HasSubstr("too large")) << head;
        EXPECT_TRUE(waitUntil([&] { return hungUp; }));
        EXPECT_LT(flooded, bound) << head;
        EXPECT_LT(residentBytes() - std::min(before, residentBytes()), bound) << head;
    }
}

TEST_F(FeedServer, ACompressedFeedIsNeverInflated) {
    ChildProcess::run(
        "/bin/sh", {"-c", "head -c 16777216 /dev/zero | gzip -c > \"$0\"/bomb.gz", folder.path()})
        .value();
    const std::string bomb = file("bomb.gz");
    answerWith({"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                std::to_string(bomb.size()) + "\r\n\r\n" + bomb});
    const auto notice = check();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, UpdateNotice::Kind::failed);
    EXPECT_THAT(notice->message, HasSubstr("can't be read"));
}

TEST_F(FeedServer, AServerThatIsNotTrustedOrNotThereIsToldApart) {
    // A server that speaks no TLS at all has no certificate to distrust.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::pendingConnectionAvailable, [&plain] {
        QTcpSocket* socket = plain.nextPendingConnection();
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
    });
    answerWith({"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:" +
                std::to_string(plain.serverPort()) + "/feed\r\n\r\n"});
    EXPECT_EQ(check().value().message, "The update server's answer can't be read.");

    answerWith({"HTTP/1.0 200 OK\r\n\r\n" + signedFeed("2", "https://velmor.example")});
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(tls);
    EXPECT_EQ(check().value().message, "The update server's certificate is not trusted.");

    server.close();
    EXPECT_EQ(check().value().message, "The update server can't be reached.");
}

TEST_F(FeedServer, ASilentServerIsLeftAtTheTimeLimit) {
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !requested.empty(); }));
    scheduler.advance(FeedUpdater::timeLimit - 1ms);
    EXPECT_TRUE(notices.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "The update server did not answer.");
}

} // namespace
} // namespace velmor::testing
