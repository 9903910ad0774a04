#include "VelmorPlatform/Linux/Updater/FeedUpdater.h"

#include "VelmorPlatform/ChildProcess.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "support/PropertyListFile.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <QSslKey>
#include <QSslServer>
#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

/// Serves a feed over https on loopback, signed the way a release signs it.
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
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                socket->write(QByteArray::fromStdString("HTTP/1.0 200 OK\r\n\r\n" + feed));
                socket->disconnectFromHost();
            });
        });
    }

    std::optional<std::string> feedURLString() const override {
        return "https://127.0.0.1:" + std::to_string(server.serverPort());
    }
    SystemResult<> mayPerformUpdateCheck(UpdateCheckKind) const override { return {}; }

    void openssl(const std::string& arguments) {
        const auto exit = ChildProcess::run(
            "/bin/sh", {"-c", "cd \"$0\" && openssl " + arguments, folder.path()});
        EXPECT_EQ(exit.value().status, 0) << exit->errorOutput;
    }

    std::string file(std::string_view name) { return Files::read(folder.path(name)).value(); }

    std::string signedFeed(const std::string& version, const std::string& url) {
        const std::string content = R"({"version":")" + version + R"(","url":")" + url + "\"}";
        Files::writeAtomically(folder.path("content"), content);
        openssl("pkeyutl -sign -rawin -inkey feed.key -in content -out signature");
        return Base64::encode(bytesOf(file("signature"))) + '\n' + content;
    }

    TemporaryFolder folder;
    QSslServer server;
    std::string feed;
};

TEST_F(FeedServer, TheUpdaterBelievesOnlyASignedFeed) {
    using enum UpdateNotice::Kind;
    const std::string page = "https://velmor.example/get";
    const struct {
        std::string feed;
        UpdateNotice::Kind kind;
        std::string message;
    } cases[] = {{signedFeed("1.10", page), available, page},
                 {signedFeed("1.9", page), upToDate, "1.9.0"},
                 {signedFeed("2", page) + ' ', failed, "signature"},
                 {signedFeed("2", "file:///etc"), failed, "can't be read"},
                 {"no lines", failed, "signature"},
                 {std::string(1 << 20, 'x'), failed, "too large"}};

    EventLoopScheduler scheduler;
    std::vector<UpdateNotice> notices;
    FeedUpdater updater(
        scheduler, Bundle(folder.path()), [&](auto notice) { notices.push_back(notice); }, *this);
    ASSERT_TRUE(updater.start());
    for (const auto& expected : cases) {
        feed = expected.feed;
        notices.clear();
        updater.checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return !notices.empty(); }));
        EXPECT_EQ(notices[0].kind, expected.kind);
        EXPECT_THAT(notices[0].message, ::testing::HasSubstr(expected.message));
    }
}

} // namespace
} // namespace velmor::testing
