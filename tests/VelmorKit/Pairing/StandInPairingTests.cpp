#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Pairing/DevicePairingIdentity.h"
#include "VelmorKit/Pairing/PairingSession.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Text.h"
#include "peer/StandIn.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmor {
namespace {

/// The LAN route over a real TCP connection to the address that the invite names, moved on by
/// `pump()` so that the test needs no event loop.
class LoopbackPairingTransport final : public PairingTransport {
public:
    explicit LoopbackPairingTransport(const PairingRouteCases::LAN& route) : route_(route) {}
    ~LoopbackPairingTransport() override {
        if (socket_ >= 0)
            ::close(socket_);
    }

    void start() override {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(route_.port)};
        if (::inet_pton(AF_INET, route_.host.c_str(), &address.sin_addr) != 1 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach the stand-in's LAN address");
        opened_ = true;
    }
    void send(Bytes bytes) override {
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t count =
                ::send(socket_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (count <= 0)
                throw std::runtime_error("the stand-in hung up");
            written += std::size_t(count);
        }
    }
    void cancel() override { cancelled = true; }

    /// Reports the open, then whatever the host wrote within a moment.
    void pump() {
        if (std::exchange(opened_, false))
            notify(onOpen);
        pollfd readable{.fd = socket_, .events = POLLIN};
        while (!cancelled && ::poll(&readable, 1, 50) > 0) {
            std::uint8_t buffer[4096];
            const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                notify(onClose, PairingTransportEnding::unspecified);
                return;
            }
            notify(onReceive, Bytes(buffer, buffer + count));
        }
    }

    bool cancelled = false;

private:
    PairingRouteCases::LAN route_;
    int socket_ = -1;
    bool opened_ = false;
};

TEST(StandInPairing, PairsOverTheLANFromTheOffersQRTextWithTheSameWordsOnBothSides) {
    testing::TemporaryFolder folder;
    testing::StandIn host;
    testing::ManualScheduler scheduler;
    const auto offer = host.call("invite");
    const std::string invite = "  " + offer["qr_payload"].get<std::string>() + "\n";
    const auto loaded = DevicePairingIdentity::loadOrCreate(folder.path("identity"));
    ASSERT_TRUE(loaded);

    // The session's own derivation of the route, with the LAN transport over real TCP.
    const Date wallClock(std::chrono::system_clock::now());
    scheduler.setWallClock(wallClock);
    const std::uint64_t now = unixSeconds(wallClock);
    const std::string trimmed(Text::trimmed(invite));
    const ParsedPairingPayload parsed = parsePairingPayload(trimmed, now);
    auto routes = PairingSession::routes(parsed, std::nullopt);
    ASSERT_FALSE(routes.rendezvous);
    std::shared_ptr<LoopbackPairingTransport> lan;
    std::vector<PairedHost> paired;
    PairingSession session(
        scheduler,
        std::make_unique<DeviceChannel>(
            DeviceChannel::pairWithQrPayload(loaded->identity, trimmed, loaded->deviceId, now, "")),
        parsed, parsed.hostFingerprint, loaded->identity.fingerprint(), std::move(routes),
        PairingSession::defaultRendezvousHeadStart, std::nullopt,
        [&](const PairingRoute& route) {
            lan =
                std::make_shared<LoopbackPairingTransport>(std::get<PairingRouteCases::LAN>(route));
            return lan;
        },
        [&](PairedHost pairedHost) { paired.push_back(std::move(pairedHost)); });

    const auto pumpUntil = [&](const std::function<bool()>& condition) {
        for (int round = 0; round < 100 && !condition(); ++round) {
            lan->pump();
            scheduler.runUntilIdle();
        }
        return condition();
    };

    ASSERT_TRUE(
        pumpUntil([&] { return holds<PairingPhaseCases::AwaitingConfirmation>(session.phase()); }));
    const auto phoneWords =
        std::get<PairingPhaseCases::AwaitingConfirmation>(session.phase()).sasWords;
    const auto hostView = host.call("offer");
    EXPECT_EQ(phoneWords.size(), 4u);
    EXPECT_EQ(phoneWords, hostView["sas_words"].get<std::vector<std::string>>());
    EXPECT_EQ(hostView["device_fingerprint"], session.deviceFingerprint());

    host.call("confirm_pairing", {{"confirmed", true}});
    session.confirm();
    ASSERT_TRUE(pumpUntil([&] { return holds<PairingPhaseCases::Paired>(session.phase()); }));
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].hostFingerprint, offer["host_fingerprint"]);
    EXPECT_EQ(paired[0].hostIdentityPublicKey,
              testing::StandIn::bytes(host.call("host")["public_key"]));
    EXPECT_EQ(paired[0].deviceId, loaded->deviceId);
    EXPECT_TRUE(lan->cancelled);
    EXPECT_TRUE(host.call("host")["devices"].dump().contains(Hex::encode(loaded->deviceId)));
}

} // namespace
} // namespace velmor
