// The host link over this machine's real transports, against the stand-in in the sandbox.

#include "StandInTest.h"

#include "VelmorCoreFFI/DeviceIdentity.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Link/Discovery/HostDiscovery.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/ICEStallWatch.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "VelmorPlatform/Linux/Network/TCPStallWatch.h"
#include "VelmorPlatform/Log.h"
#include "peer/StandIn.h"
#include "support/NoPictureCache.h"
#include "support/PortStall.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"
#include "support/WebRTCBins.h"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <span>

namespace velmor::testing {
namespace {

constexpr NetworkPathStatus wired{.isSatisfied = true, .usesWiredEthernet = true};
constexpr NetworkPathStatus cellular{.isSatisfied = true, .usesCellular = true};

/// What the process holds of the peer connections that it made.
struct Holdings {
    std::size_t bins = 0;
    std::size_t descriptors = 0;
    std::size_t threads = 0;
};

std::size_t entriesIn(const char* folder) {
    const std::filesystem::directory_iterator entries(folder);
    return std::distance(begin(entries), end(entries));
}

Holdings holdings() {
    return {liveWebRTCBins, entriesIn("/proc/self/fd"), entriesIn("/proc/self/task")};
}

std::string describeHoldings(const Holdings& held) {
    return fmt::format("{} webrtcbin elements, {} descriptors, {} threads", held.bins,
                       held.descriptors, held.threads);
}

/// The machine's network, with a path that the test moves between the LAN and a cellular network,
/// as a phone does when it leaves the Wi-Fi. The transports stay the real ones.
class SteeredPathNetwork final : public Network {
public:
    explicit SteeredPathNetwork(Network& real) : real_(real) {}

    std::unique_ptr<TCPConnection> makeTCPConnection(const NetworkEndpoint& endpoint,
                                                     const TCPOptions& options) override {
        return real_.makeTCPConnection(endpoint, options);
    }
    std::unique_ptr<ServiceBrowser> makeServiceBrowser(std::string_view serviceType) override {
        return real_.makeServiceBrowser(serviceType);
    }
    std::unique_ptr<WebSocket> makeWebSocket(const std::string& url) override {
        return real_.makeWebSocket(url);
    }
    std::unique_ptr<PeerConnection>
    makePeerConnection(const PeerConfiguration& configuration) override {
        auto made = real_.makePeerConnection(configuration);
        notify(onPeerConnection);
        return made;
    }
    std::unique_ptr<PathMonitor> makePathMonitor() override {
        auto monitor = std::make_unique<Monitor>(*this);
        monitors_.insert(monitor.get());
        return monitor;
    }

    /// Called as each peer connection is made.
    std::function<void()> onPeerConnection;

    void moveTo(NetworkPathStatus status) {
        status_ = status;
        for (Monitor* monitor : monitors_)
            notify(monitor->onUpdate, status_);
    }

private:
    struct Monitor final : PathMonitor {
        explicit Monitor(SteeredPathNetwork& owner) : owner(owner) {}
        ~Monitor() override { owner.monitors_.erase(this); }
        void start() override { notify(onUpdate, owner.status_); }
        SteeredPathNetwork& owner;
    };

    Network& real_;
    NetworkPathStatus status_ = wired;
    std::set<Monitor*> monitors_;
};

class HostLinkOverRealStacks : public StandInTest {
protected:
    std::shared_ptr<HostLink> makeLink(HostLink::WANConnector connectWAN = nullptr) {
        const PairedHost paired = pairWithHost();
        HostLink::Options options;
        options.signalingURL = host.call("host")["signaling_url"].get<std::string>();
        options.connectWAN = std::move(connectWAN);
        HostLink::Callbacks callbacks;
        callbacks.onPresence = [this](HostPresence presence) { presences.push_back(presence); };
        callbacks.onSnapshot = [this](const CatalogSnapshot&) { ++snapshots; };
        return HostLink::make(scheduler, path, paired,
                              DeviceIdentity::loadOrGenerate(folder.path("device-identity")),
                              "2.3.0", callbacks, noPictures(), options);
    }

    bool isConnectedBy(const HostLink& link, HostConnectionRoute route) {
        return isLive(link) && link.connectionStatus().route() == route;
    }

    /// Has the signaling service name TURN over UDP only, as in "turn:...?transport=udp".
    void leaveOutTCPTURN() { offerTURNOnlyOver("udp"); }

    /// Has the signaling service name TURN over `transport` alone, "udp" or "tcp".
    void offerTURNOnlyOver(const std::string& transport) {
        const auto network = nlohmann::json::parse(
            Files::read(Files::join(std::getenv("VELMOR_SANDBOX"), "network.json"), SIZE_MAX)
                .value());
        const std::string domain = network["domain"];
        host.call("shape_web",
                  {{"ice_configuration",
                    {{"iceServers",
                      {{{"urls", {"stun:stun." + domain + ":3478"}}},
                       {{"urls", {"turn:turn." + domain + ":3478?transport=" + transport}},
                        {"username", network["turn_user"]},
                        {"credential", network["turn_password"]}}}}}}});
    }

    /// The host's one live session, once it holds one.
    StandIn::Json hostSession() {
        const auto sessions = host.call("sessions");
        return sessions.size() == 1 ? sessions[0] : StandIn::Json();
    }

    bool hostSessionRunsOver(const std::string& route) {
        const auto session = hostSession();
        return session.is_object() && session["route"] == route;
    }

    /// The sequence numbers of the frames that the host has received from the phone, in order.
    std::vector<std::uint64_t> phoneSequenceNumbers() {
        std::vector<std::uint64_t> numbers;
        for (const auto& frame : host.call("phone_frames"))
            numbers.push_back(frame["seq"].get<std::uint64_t>());
        return numbers;
    }

    /// The relay's connect as the link makes it by default, with only TURN candidates allowed.
    HostLink::WANConnector throughTURNOnly() {
        return [this](WANConnectRequest request, WANConnectSequence::Done done) {
            request.iceTransportPolicy = ICETransportPolicy::relay;
            return std::shared_ptr<void>(
                WANDirectSocket::connect(scheduler, path, std::move(request), std::move(done)));
        };
    }

    /// Withdraws the host's DNS-SD announcement, which it made at its start, and returns once a
    /// browser no longer finds the host. Avahi answers a new browser from its cache, which keeps a
    /// withdrawn service for a second after its goodbye: a link started at once could still find
    /// the host on the LAN, and would rightly take it. False if the host never showed or stayed.
    bool withdrawAdvertisement() {
        const auto browser = network.makeServiceBrowser(HostDiscovery::serviceType);
        std::size_t found = 0;
        browser->onResults = [&](const std::vector<NetworkEndpoint>& results) {
            found = results.size();
        };
        browser->start();
        // Seen first, so that the empty results below tell of its going, not of a browse that
        // has not yet heard of it.
        if (!waitUntil([&] { return found > 0; }))
            return false;
        host.call("set_advertised", {{"advertised", false}});
        return waitUntil([&] { return found == 0; });
    }

    /// Connects a link to the host that no longer announces itself, and has the session carry a
    /// frame each way over the relay. Gives the type of the phone's candidate in the pair that the
    /// host's ICE chose, or what went wrong.
    std::string connectOverTheRelay(HostLink::WANConnector connectWAN = nullptr) {
        if (!withdrawAdvertisement())
            return "the host's announcement could not be seen to go";
        const auto link = makeLink(std::move(connectWAN));
        link->setForeground(true);
        link->start();
        const bool isConnected = waitUntil([&] {
            return isConnectedBy(*link, HostConnectionRoute::relay) &&
                   hostSessionRunsOver("relay") && snapshots > 0;
        });
        const bool isCarried =
            isConnected && link->send(Reconnect{}) && waitUntil([&] {
                return host.call("phone_frames", {{"kind", "reconnect"}}).size() == 1;
            });
        const auto relay = hostConnection("relay");
        const std::string state = describe(*link);
        link->stop();
        if (!isCarried)
            return fmt::format("{}; {}", isConnected ? "no frame reached the host" : "no session",
                               state);
        return relay.is_object() ? relay["phone_candidate"].get<std::string>() : "no connection";
    }

    /// What the link and the host hold, for a test that failed.
    std::string describe(const HostLink& link) {
        const auto& relay = link.wanAttempt();
        return fmt::format(
            "the link is {}, {}writable, its relay {}; the host has the connections {}",
            link.connectionStatus().spokenState(), link.isTransportWritable() ? "" : "not ",
            !relay                 ? "absent"
            : relay->transportId   ? "carrying the session"
            : relay->authenticated ? "authenticated"
                                   : "not yet authenticated",
            host.call("connections").dump());
    }

    /// The host's live connection over `route`, once it has one.
    StandIn::Json hostConnection(const std::string& route) {
        for (const auto& connection : host.call("connections")) {
            if (connection["route"] == route && connection["open"] == true)
                return connection;
        }
        return nullptr;
    }

    /// The relay stands by beside the LAN winner, authenticated and without a session.
    static bool relayStandsBy(const HostLink& link) {
        const auto& relay = link.wanAttempt();
        return relay && relay->authenticated && !relay->transportId;
    }

    SteeredPathNetwork path{network};
    std::vector<HostPresence> presences;
    int snapshots = 0;
};

TEST_F(HostLinkOverRealStacks, ConnectsOverTheLAN) {
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::lan); }));
    link->stop();
}

TEST_F(HostLinkOverRealStacks, ConnectsOverTheRelayWhenTheHostIsNotAdvertised) {
    // Both ends share the sandbox's network, so the pair of host candidates is the one chosen.
    EXPECT_EQ(connectOverTheRelay(), "host");
}

TEST_F(HostLinkOverRealStacks, ConnectsOverTheRelayThroughTheTURNServer) {
    EXPECT_EQ(connectOverTheRelay(throughTURNOnly()), "relay");
}

TEST_F(HostLinkOverRealStacks, HandsTheSessionToTheRelayAndBackToTheLAN) {
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil(
        [&] { return isConnectedBy(*link, HostConnectionRoute::lan) && relayStandsBy(*link); }));
    const auto opened = hostSession();
    ASSERT_TRUE(opened.is_object());

    // The phone leaves the local network: the relay takes the session over.
    path.moveTo(cellular);
    ASSERT_TRUE(waitUntil([&] {
        return isConnectedBy(*link, HostConnectionRoute::relay) && hostSessionRunsOver("relay");
    }));
    const auto overRelay = hostSession();
    EXPECT_EQ(overRelay["id"], opened["id"]);
    EXPECT_EQ(overRelay["generation"], opened["generation"].get<int>() + 1);
    ASSERT_TRUE(link->send(Reconnect{}));

    // Back on the LAN, a LAN transport takes it back.
    path.moveTo(wired);
    ASSERT_TRUE(waitUntil([&] {
        return isConnectedBy(*link, HostConnectionRoute::lan) && hostSessionRunsOver("lan");
    }));
    const auto back = hostSession();
    EXPECT_EQ(back["id"], opened["id"]);
    EXPECT_EQ(back["generation"], opened["generation"].get<int>() + 2);
    ASSERT_TRUE(link->send(Reconnect{}));
    ASSERT_TRUE(waitUntil([&] {
        return host.call("phone_frames", {{"kind", "reconnect"}}).size() == 2;
    }));

    const auto numbers = phoneSequenceNumbers();
    EXPECT_EQ(std::set(numbers.begin(), numbers.end()).size(), numbers.size());
    link->stop();
}

TEST_F(HostLinkOverRealStacks, ComesBackToTheLANOnItsOwnOnceTheHostListensThereAgain) {
    // The phone's path stays as it was all along, so nothing but the link's own search of the LAN
    // can find the host there again. VELMOR_LAN_RETURNS sets how many times it must.
    constexpr Duration mostTimeBack = 30s;
    const char* count = std::getenv("VELMOR_LAN_RETURNS");
    const int returns = count ? std::atoi(count) : 2;
    std::mt19937 random(36);
    // The first return waits past the search that the relay's win began; the others, at random,
    // for less or more.
    std::uniform_int_distribution<int> awayMs(0, 12'000);
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil(
        [&] { return isConnectedBy(*link, HostConnectionRoute::lan) && relayStandsBy(*link); }));
    Duration longest{};
    for (int leg = 0; leg < returns; ++leg) {
        SCOPED_TRACE(fmt::format("return {}", leg));
        host.call("set_lan", {{"listening", false}});
        host.call("drop", {{"route", "lan"}});
        ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::relay); }))
            << describe(*link);
        bool isOver = false;
        const Task away =
            scheduler.after(leg == 0 ? 12s : Duration(std::chrono::milliseconds(awayMs(random))),
                            [&] { isOver = true; });
        ASSERT_TRUE(waitUntil([&] { return isOver; }));
        host.call("set_lan", {{"listening", true}});
        const Instant listens = scheduler.now();
        ASSERT_TRUE(waitUntil([&] {
            return isConnectedBy(*link, HostConnectionRoute::lan) && relayStandsBy(*link);
        })) << describe(*link);
        longest = std::max(longest, scheduler.now() - listens);
    }
    link->stop();
    RecordProperty("returns", std::to_string(returns));
    RecordProperty("longest_ms_back_to_the_lan", std::to_string(longest / 1ms));
    fmt::print("{} returns to the LAN, the longest after {} ms\n", returns, longest / 1ms);
    EXPECT_LT(longest, mostTimeBack);
}

/// The processor time that this process has spent so far.
Duration processorTime() {
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// What riding the relay costs a phone on a local path where the host is not, in an office of
// twenty other services of the host's kind, each on a port of its own on another machine, which
// accept a dial and say nothing. Run by name; VELMOR_SEARCH_MINUTES sets how long it measures, and
// VELMOR_SEARCH_PATH=cellular measures the relay alone, off the LAN.
TEST_F(HostLinkOverRealStacks, DISABLED_MeasuresTheLANSearchWhileTheRelayCarriesTheSession) {
    const char* minutesText = std::getenv("VELMOR_SEARCH_MINUTES");
    const int minutes = minutesText ? std::atoi(minutesText) : 3;
    const char* pathText = std::getenv("VELMOR_SEARCH_PATH");
    const bool offTheLAN = pathText && std::string_view(pathText) == "cellular";
    host.call("set_neighbours", {{"count", 20}, {"ports", "own"}, {"machine", "own"}});
    std::atomic<int> dials = 0;
    const LogSink former = setLogSink([&](const LogEntry& entry) {
        if (entry.category == "host-link" && entry.message.starts_with("dial ") &&
            !entry.message.contains(": "))
            ++dials;
    });
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil(
        [&] { return isConnectedBy(*link, HostConnectionRoute::lan) && relayStandsBy(*link); }));
    // The host leaves the LAN for good.
    host.call("set_advertised", {{"advertised", false}});
    host.call("set_lan", {{"listening", false}});
    host.call("drop", {{"route", "lan"}});
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::relay); }))
        << describe(*link);
    if (offTheLAN)
        path.moveTo(cellular);

    std::vector<std::pair<int, Duration>> perMinute;
    for (int minute = 0; minute < minutes; ++minute) {
        const int dialsBefore = dials;
        const Duration spentBefore = processorTime();
        bool isOver = false;
        const Task later = scheduler.after(60s, [&] { isOver = true; });
        ASSERT_TRUE(waitUntil([&] { return isOver; }, 70s));
        ASSERT_TRUE(isConnectedBy(*link, HostConnectionRoute::relay)) << describe(*link);
        perMinute.emplace_back(dials - dialsBefore, processorTime() - spentBefore);
        fmt::print("minute {}: {} dials, {} ms of processor time\n", minute + 1,
                   perMinute.back().first, perMinute.back().second / 1ms);
    }
    link->stop();
    setLogSink(former);
    int allDials = 0;
    Duration allSpent{};
    for (const auto& [count, spent] : perMinute) {
        allDials += count;
        allSpent += spent;
    }
    fmt::print("{} minutes on the relay{}: {} dials, {} ms of processor time\n", minutes,
               offTheLAN ? " off the LAN" : "", allDials, allSpent / 1ms);
}

// What must go goes while the relay's queue is full: the host hears that a terminal ended and
// that the phone left the foreground as soon as the queue has room, on the same session.
TEST_F(HostLinkOverRealStacks, SendsATerminalsEndAndThePresenceThatAFullRelayQueueHeld) {
    ASSERT_TRUE(withdrawAdvertisement());
    const auto link = makeLink(throughTURNOnly());
    std::optional<CatalogSnapshot> catalog;
    link->onFrame = [&](const WireFrame& frame) {
        if (const auto* snapshot = std::get_if<CatalogSnapshot>(&frame.body))
            catalog = *snapshot;
    };
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil([&] {
        return isConnectedBy(*link, HostConnectionRoute::relay) && hostSessionRunsOver("relay") &&
               catalog && !catalog->panes.empty();
    })) << describe(*link);
    const Pane pane = catalog->panes.front();
    const auto begun = link->beginTerminal(pane.paneId, pane.epoch, 24, 80);
    ASSERT_TRUE(begun);
    // The host knows the phone in front, or its leaving would tell nothing.
    ASSERT_TRUE(waitUntil([&] {
        const auto held = hostSession();
        return held.is_object() && held["attachments"] == 1 && held["foreground"] == true;
    }));
    const std::string session = hostSession()["id"];
    const std::size_t lossesBefore = std::ranges::count(presences, HostPresence::unreachable);

    // A burst of 4 KB frames that fills the queue, as a paste does.
    const std::string path(4096, 'p');
    int taken = 0;
    while (link->send(FrameBody::BrowseDir{.path = path}))
        ++taken;
    EXPECT_GE(taken, static_cast<int>(HostLink::maxRelayQueueFrames));
    const Instant full = scheduler.now();
    EXPECT_TRUE(link->endTerminal(*begun));
    link->setForeground(false);
    ASSERT_TRUE(waitUntil([&] {
        const auto held = hostSession();
        return held.is_object() && held["foreground"] == false && held["attachments"] == 0;
    })) << describe(*link);
    const Duration told = scheduler.now() - full;
    RecordProperty("told_ms", std::to_string(told / 1ms));
    fmt::print("the host had the end and the presence {} ms after the queue filled\n", told / 1ms);
    EXPECT_EQ(hostSession()["id"], session);
    EXPECT_EQ(std::ranges::count(presences, HostPresence::unreachable), lossesBefore);
    EXPECT_EQ(host.call("phone_frames", {{"kind", "browse_dir"}}).size(),
              static_cast<std::size_t>(taken));
    link->stop();
}

TEST_F(HostLinkOverRealStacks, TakesTheRelayWhenTheLANIsLost) {
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::lan); }));

    host.call("set_advertised", {{"advertised", false}});
    host.call("set_lan", {{"listening", false}});
    host.call("drop", {{"route", "lan"}});
    ASSERT_TRUE(waitUntil([&] {
        return isConnectedBy(*link, HostConnectionRoute::relay) && hostSessionRunsOver("relay");
    }));
    link->stop();
}

TEST_F(HostLinkOverRealStacks, ConnectsAgainToAHostThatWasKilledAndRestarted) {
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::lan); }));

    host.kill();
    ASSERT_TRUE(
        waitUntil([&] { return link->connectionStatus().presence() != HostPresence::connected; }));
    presences.clear();
    host.start();
    ASSERT_TRUE(waitUntil([&] { return isLive(*link) && hostSession().is_object(); }));
    EXPECT_EQ(presences.back(), HostPresence::connected);
    link->stop();
}

/// Devices on the host's network that announce its service under names that come before the
/// host's, accept every dial, and then send nothing or only the start of a frame's length: on one
/// port for all their names, or on a port of each name's own; on the host's machine, or on one of
/// their own.
struct Neighbourhood {
    int count;
    std::string greeting;
    std::string ports;
    std::string machine = "host";
    /// When the host is live at the latest. If a machine could hold every slot, forty names on a
    /// machine of their own would keep the host undialled until the third sweep that drops the
    /// silent ones, 18 s after the first dial at the earliest. As it is, they cost a round of
    /// connects for each ten names: up to 10 s under the address sanitizer, which unwinds the
    /// stack at every allocation, with other tests running alongside. The bound lies between.
    Duration within = 30s;
};

class NeighboursTest : public StandInTest {
protected:
    /// Returns once a browser finds `count` services, or at least that many, or false.
    bool seesServices(std::size_t count, bool orMore = false) {
        const auto browser = network.makeServiceBrowser(HostDiscovery::serviceType);
        std::size_t found = 0;
        browser->onResults = [&](const std::vector<NetworkEndpoint>& results) {
            found = results.size();
        };
        browser->start();
        return waitUntil([&] { return found == count || (orMore && found > count); });
    }
};

class SilentNeighbours : public NeighboursTest,
                         public ::testing::WithParamInterface<Neighbourhood> {};

TEST_P(SilentNeighbours, KeepALinkWithoutARelayFromItsHostNoLongerThanAHandshakeTakes) {
    const auto& [count, greeting, ports, machine, within] = GetParam();
    const auto pairing = pairWithHost();
    // The link takes names in the order that it hears of them, so the host's comes last: once
    // theirs hold every slot.
    host.call("set_advertised", {{"advertised", false}});
    host.call("set_neighbours",
              {{"count", count}, {"greeting", greeting}, {"ports", ports}, {"machine", machine}});
    ASSERT_TRUE(seesServices(count));

    const auto link = lanLink(scheduler, network, pairing,
                              DeviceIdentity::loadOrGenerate(folder.path("device-identity")), {});
    link->setForeground(true);
    link->start();
    const int slots = std::min(count, 12);
    ASSERT_TRUE(waitUntil([&] { return host.call("neighbours")["dialled"].get<int>() >= slots; }));
    host.call("set_advertised", {{"advertised", true}});
    // Without a bound on how long a dial that answers may keep its slot, the host is never dialled;
    // without one on the slots that a machine may hold, it waits a handshake for each twelve names.
    EXPECT_TRUE(waitUntil([&] { return isLive(*link); }, within));
    link->stop();
}

INSTANTIATE_TEST_SUITE_P(
    , SilentNeighbours,
    ::testing::Values(Neighbourhood{12, "", "shared"}, Neighbourhood{40, "", "shared"},
                      Neighbourhood{12, "0000", "shared"}, Neighbourhood{12, "", "own"},
                      Neighbourhood{12, "", "own", "own"},
                      Neighbourhood{40, "", "own", "own", 17s}),
    [](const auto& info) {
        return fmt::format("{}{}On{}{}", info.param.count,
                           info.param.greeting.empty() ? "Silent" : "Stalling",
                           info.param.ports == "own" ? "TheirOwnPorts" : "OnePort",
                           info.param.machine == "own" ? "OfAnotherMachine" : "");
    });

/// A neighbour that keeps announcing new names that sort before the host's, each on a port of its
/// own, accepting every dial and then silent, and withdraws each 10 s after it came.
struct Churn {
    int namesEvery2s;
    std::string machine;
};

class ChurningNeighbours : public NeighboursTest, public ::testing::WithParamInterface<Churn> {};

TEST_P(ChurningNeighbours, KeepALinkWithoutARelayFromItsHostNoLongerThanAHandshakeAndASweep) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak check unwinds the whole stack at every allocation, which costs the link more for
    // each name than the churn allows it: the bound would time the sanitizer. The default build
    // keeps it.
    GTEST_SKIP() << "times the link against a rate of new names, which the address sanitizer "
                    "slows several times over";
#endif
    // A handshake's 4 s and a sweep's 2 s, and what the names seen with the host cost to dial
    // before their 10 s are out; without a turn for the host, a stream of new names kept it
    // undialled for a minute or more. VELMOR_CHURN_TRIES sets how many links try.
    constexpr Duration within = 20s;
    const char* tries = std::getenv("VELMOR_CHURN_TRIES");
    const int count = tries ? std::atoi(tries) : 2;
    const auto& [names, machine] = GetParam();
    host.call("churn_neighbours", {{"count", names}, {"machine", machine}});
    // Names come and go for a while before the links start.
    ASSERT_TRUE(seesServices(std::size_t(names) * 4, true)) << "the churn never filled up";
    const PairedHost paired = pairWithHost();
    Duration longest{};
    for (int attempt = 0; attempt < count; ++attempt) {
        SCOPED_TRACE(fmt::format("try {}", attempt));
        const auto link =
            lanLink(scheduler, network, paired,
                    DeviceIdentity::loadOrGenerate(folder.path("device-identity")), {});
        link->setForeground(true);
        const Instant begun = scheduler.now();
        link->start();
        EXPECT_TRUE(waitUntil([&] { return isLive(*link); }, 60s));
        longest = std::max(longest, scheduler.now() - begun);
        link->stop();
    }
    host.call("churn_neighbours", {{"count", 0}});
    fmt::print("{} tries among {} new names every 2 s on {} machine: the host live after {} ms at "
               "most\n",
               count, names, machine == "own" ? "their own" : "the host's", longest / 1ms);
    EXPECT_LE(longest, within);
}

INSTANTIATE_TEST_SUITE_P(, ChurningNeighbours,
                         ::testing::Values(Churn{5, "host"}, Churn{10, "host"}, Churn{50, "own"}),
                         [](const auto& info) {
                             return fmt::format("{}Every2sOn{}", info.param.namesEvery2s,
                                                info.param.machine == "own" ? "AnotherMachine"
                                                                            : "TheHostsMachine");
                         });

} // namespace
} // namespace velmor::testing

namespace velmor::testing {
namespace {

/// Links stopped while their relay connects, counting what their WebRTC connections leave.
class RelayStops : public HostLinkOverRealStacks {
protected:
    static constexpr int stops = 24;
    /// Threads and descriptors that GLib's and GStreamer's pools keep for a while after a
    /// connection, far fewer than a leaked connection each holds.
    static constexpr std::size_t slack = 6;

    void SetUp() override {
        HostLinkOverRealStacks::SetUp();
        if (IsSkipped())
            return;
        countWebRTCBins();
        // The host is reachable over the relay only.
        host.call("set_lan", {{"listening", false}});
        // A first connect starts what the process keeps for good: GStreamer, its pools and the
        // thread that takes connections down.
        ASSERT_EQ(connectOverTheRelay(), "host");
        ASSERT_TRUE(waitUntil([] { return holdings().bins == 0u; }))
            << describeHoldings(holdings());
        before = holdings();
    }

    /// Starts a link, and gives it once its peer connection is made.
    std::shared_ptr<HostLink> startUntilPeerConnection() {
        auto link = makeLink();
        bool isMade = false;
        path.onPeerConnection = [&] { isMade = true; };
        link->setForeground(true);
        link->start();
        EXPECT_TRUE(waitUntil([&] { return isMade; })) << describe(*link);
        path.onPeerConnection = nullptr;
        return link;
    }

    bool isAllReturned() {
        const Holdings now = holdings();
        return now.bins == 0u && now.descriptors <= before.descriptors + slack &&
               now.threads <= before.threads + slack;
    }

    std::string returned() {
        return fmt::format("before: {}; after: {}", describeHoldings(before),
                           describeHoldings(holdings()));
    }

    Holdings before;
};

TEST_F(RelayStops, FreeTheConnectionOfALinkStoppedJustAfterItsPeerConnectionIsMade) {
    for (int stop = 0; stop < stops; ++stop) {
        auto link = startUntilPeerConnection();
        // Half the links are only dropped.
        if (stop % 2 == 0)
            link->stop();
    }
    EXPECT_TRUE(waitUntil([&] { return isAllReturned(); }, 20s)) << returned();
}

TEST_F(RelayStops, FreeTheConnectionOfALinkDroppedFromInsideItsCallbacks) {
    for (int stop = 0; stop < stops; ++stop) {
        auto link = startUntilPeerConnection();
        bool isDropped = false;
        const auto drop = [&] {
            isDropped = true;
            link.reset();
        };
        switch (stop % 3) {
        case 0:
            link->onConnectionChange = [&](const HostConnectionStatus&) { drop(); };
            break;
        case 1:
            link->onTransportWritable = [&](bool) { drop(); };
            break;
        case 2:
            link->onFrame = [&](const WireFrame&) { drop(); };
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return isDropped; }));
    }
    EXPECT_TRUE(waitUntil([&] { return isAllReturned(); }, 20s)) << returned();
}

TEST_F(RelayStops, FreeTheConnectionOfEachRelaySessionThatTheHostDrops) {
    // Each drop loses the logical session, which retires the relay; the link then connects anew.
    constexpr int drops = 8;
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    for (int drop = 0; drop < drops; ++drop) {
        ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::relay); }))
            << describe(*link);
        host.call("drop", {{"route", "relay"}});
        ASSERT_TRUE(waitUntil([&] { return !isLive(*link); }));
    }
    link->stop();
    EXPECT_TRUE(waitUntil([&] { return isAllReturned(); }, 20s)) << returned();
}

} // namespace
} // namespace velmor::testing

namespace velmor::testing {
namespace {

/// How the sandbox's kernel spaces the retransmissions of a connection to the host, on which the
/// bounds of a stall rest: how soon it can be told, and how soon what it held moves once the path
/// carries packets again, at the kernel's next retransmission. Times are from the first frame
/// that the stall leaves unacknowledged; a LAN's first timeout is about 0.2 s, and the first
/// retransmission comes about 0.4 s in.
struct Retransmissions {
    /// The kernel took the cap of a second on its wait, as kernels from 6.15 do.
    bool isCapped = false;
    std::string congestionControl;

    /// Under any congestion control but BBR, which keeps no slow-start threshold, the kernel takes
    /// a stream this sparse for thin: after each of its first six retransmissions it waits one
    /// timeout, so that the first seven come 0.2 s apart.
    bool isThin() const { return congestionControl != "bbr"; }

    /// How soon the connection takes the path for stalled and the link stops saying that the LAN
    /// carries it, beyond the typing interval before the first frame typed into the stall and a
    /// little for the link's own turns. Capped, at the eighth retransmission, about 6.8 s in, seen
    /// at the look a tenth of a second after it. Otherwise a quiet tells it, which counts from the
    /// latest that the host's last progress can have come: where the host goes on sending, a look
    /// finds that progress up to a second after it came. Thin and uncapped, at 3 s of quiet, the
    /// eighth retransmission having come 2.1 s in; neither, at 10 s, the kernel having
    /// retransmitted only five times, the fifth about 6.8 s in.
    Duration noticeLimit() const {
        if (isCapped)
            return 7s;
        return (isThin() ? 3s : 10s) + TCPStallWatch::lookInterval;
    }

    /// The longest that the kernel can then wait before it retransmits again, which the path's
    /// return must wait for: capped, a second. Thin and uncapped, it doubles its wait from the
    /// seventh retransmission on: 1.7 s after the ninth, 2.9 s in, and 3.4 s after the tenth,
    /// 4.6 s in. Neither, its sixth retransmission comes 6.7 s after the fifth, 13.4 s in, 3.4 s
    /// after the quiet reached 10 s. The kernel's timer wheel may put a wait of 2 s to 16 s off by
    /// up to a quarter of a second more at 250 Hz, Debian's.
    Duration longestWaitAtNotice() const { return isCapped ? 1s : 3600ms; }

    std::string describe() const {
        return fmt::format("{}, {}", isCapped ? "capped at a second" : "uncapped",
                           congestionControl);
    }
};

/// Asks the kernel, over a connection of the test's own to `address` in the sandbox, made as the
/// link makes its own.
Retransmissions retransmissionsTo(const std::string& address) {
    sockaddr_in to{.sin_family = AF_INET};
    EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &to.sin_addr), 1) << address;
    const FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    socklen_t length = sizeof to;
    EXPECT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(::listen(listener.get(), 1), 0);
    EXPECT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&to), &length), 0);

    const FileDescriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // TCP_RTO_MAX_MS, which the platform's headers may not know yet.
    constexpr int capOption = 44;
    const int cap = 1000;
    Retransmissions found{
        .isCapped = ::setsockopt(probe.get(), IPPROTO_TCP, capOption, &cap, sizeof cap) == 0};
    EXPECT_EQ(::connect(probe.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    char name[16] = {};
    length = sizeof name;
    EXPECT_EQ(::getsockopt(probe.get(), IPPROTO_TCP, TCP_CONGESTION, name, &length), 0);
    found.congestionControl = std::string(name, ::strnlen(name, length));
    return found;
}

/// A phone that types into a link, a frame each `typingInterval`, and what became of its frames.
class TypingPhone : public HostLinkOverRealStacks {
protected:
    /// A frame that the link took, named by the folder that it asks for.
    struct Typed {
        std::string path;
        /// The losses of the session that the link had reported when it took the frame.
        std::size_t lossesBefore;
    };

    static constexpr Duration typingInterval = 200ms;

    void TearDown() override {
        typing.cancel();
        if (link)
            link->stop();
        HostLinkOverRealStacks::TearDown();
    }

    /// Offers the link a frame now and then each `typingInterval`, as a phone does while its user
    /// types, and keeps those that it takes.
    void type() {
        const std::string path = fmt::format("/typed/{}", ++offered);
        if (link->send(BrowseDir{.path = path}))
            typed.push_back({path, losses()});
        typing = scheduler.after(typingInterval, [this] { type(); });
    }

    std::size_t losses() const { return std::ranges::count(presences, HostPresence::unreachable); }

    /// The folders that the host was asked for, over any connection and session.
    std::set<std::string> arrived() {
        std::set<std::string> paths;
        for (const auto& frame : host.call("phone_frames", {{"kind", "browse_dir"}}))
            paths.insert(frame["browse_dir"]["path"].get<std::string>());
        return paths;
    }

    /// The typed frames that reached the host after a frame typed later than they were, in the
    /// order that the host saw them.
    std::vector<std::string> overtaken() {
        std::vector<std::string> order;
        for (const auto& frame : host.call("phone_frames", {{"kind", "browse_dir"}}))
            order.push_back(frame["browse_dir"]["path"].get<std::string>());
        const auto number = [](const std::string& path) {
            return std::stoi(path.substr(path.rfind('/') + 1));
        };
        std::vector<std::string> late;
        int latest = 0;
        for (const std::string& path : order) {
            if (number(path) < latest)
                late.push_back(path);
            latest = std::max(latest, number(path));
        }
        return late;
    }

    /// The frames taken that the host has not seen, although no loss was reported after them.
    std::vector<std::string> silentlyLost() {
        const auto seen = arrived();
        std::vector<std::string> lost;
        for (const Typed& frame : typed) {
            if (!seen.contains(frame.path) && frame.lossesBefore == losses())
                lost.push_back(frame.path);
        }
        return lost;
    }

    std::shared_ptr<HostLink> link;
    Task typing;
    int offered = 0;
    std::vector<Typed> typed;
};

/// A phone typing into a link over the LAN whose path then stalls or loses packets, with the relay
/// standing by.
class StalledLAN : public TypingPhone {
protected:
    /// The span after which the connection's keepalive gives a silent host up.
    static constexpr Duration keepaliveSpan = 15s + 3 * 5s;
    /// The link's own turns from the connection's look to its status...
    static constexpr Duration noticeMargin = 750ms;
    /// ...and those of the relay's handoff as well, after the kernel's retransmission.
    static constexpr Duration deliveryMargin = 1500ms;
    /// How soon what the link took reaches the host over the relay.
    static constexpr Duration deliveryLimit = 10s;

    /// How soon the link stops saying that the LAN carries it once the path stalls, either way.
    Duration noticeLimit() const { return kernel.noticeLimit() + typingInterval + noticeMargin; }
    /// How soon what the LAN held reaches the host once the path carries packets again, just as
    /// the stall is noticed: at the kernel's next retransmission, seen at the connection's look
    /// just after, and what the link held itself then follows, whichever way the session went.
    Duration lanDeliveryLimit() const { return kernel.longestWaitAtNotice() + deliveryMargin; }

    void SetUp() override {
        TypingPhone::SetUp();
        if (IsSkipped())
            return;
        kernel = retransmissionsTo(host.call("host")["address"].get<std::string>());
        RecordProperty("kernel", kernel.describe());
        link = makeLink();
        link->setForeground(true);
        link->start();
        ASSERT_TRUE(waitUntil([&] {
            return isConnectedBy(*link, HostConnectionRoute::lan) && relayStandsBy(*link);
        })) << describe(*link);
        // The connection says at its start what the kernel made of the cap, and under which
        // congestion control it sends.
        EXPECT_THAT(standardError.text(),
                    ::testing::HasSubstr(fmt::format(
                        "congestion_control={} retransmission_cap={}", kernel.congestionControl,
                        kernel.isCapped ? "1000ms" : "refused error=")));
        link->onConnectionChange = [this](const HostConnectionStatus& status) {
            const bool isOnLAN = status.presence() == HostPresence::connected &&
                                 status.route() == HostConnectionRoute::lan;
            leavesOfTheLAN += wasOnLAN && !isOnLAN;
            wasOnLAN = isOnLAN;
        };
        type();
    }

    /// Stalls the LAN, both ways or only from the phone to the host, and gives how long the link
    /// took to stop saying that the LAN carries it.
    Duration stallUntilNoticed(PortStall::Way way = PortStall::Way::both) {
        const std::size_t typedBefore = typed.size();
        stall.emplace(host.call("host")["port"].get<int>(), 100, way);
        const Instant stalled = scheduler.now();
        EXPECT_TRUE(waitUntil([&] { return !isConnectedBy(*link, HostConnectionRoute::lan); },
                              keepaliveSpan));
        const Duration noticed = scheduler.now() - stalled;
        EXPECT_GT(typed.size(), typedBefore) << "nothing was typed into the stall";
        return noticed;
    }

    Retransmissions kernel;
    /// How often the link stopped saying that the LAN carries it.
    int leavesOfTheLAN = 0;
    bool wasOnLAN = true;
    std::optional<PortStall> stall;
};

/// A LAN that stops carrying packets both ways, or only those from the phone while the host goes
/// on sending, each of its segments acknowledging nothing new.
class StalledLANEitherWay : public StalledLAN,
                            public ::testing::WithParamInterface<PortStall::Way> {};

TEST_P(StalledLANEitherWay, NoticesTheStallAndDeliversWhatItTookOnceTheLANCarriesPacketsAgain) {
    const Duration noticed = stallUntilNoticed(GetParam());
    EXPECT_LT(noticed, noticeLimit()) << kernel.describe();
    RecordProperty("noticed_ms", std::to_string(noticed / 1ms));

    stall->lift();
    const Instant lifted = scheduler.now();
    EXPECT_TRUE(waitUntil([&] { return silentlyLost().empty(); }, lanDeliveryLimit()))
        << "the host never saw " << fmt::format("{}", silentlyLost()) << " with the kernel "
        << kernel.describe() << "; " << describe(*link);
    RecordProperty("delivered_ms", std::to_string((scheduler.now() - lifted) / 1ms));
    EXPECT_TRUE(waitUntil([&] { return isLive(*link); })) << describe(*link);
    RecordProperty("leaves", std::to_string(leavesOfTheLAN));
    // The stall was short, so the session was kept: nothing was reported lost.
    EXPECT_EQ(losses(), 0u);
    // Typed input that the stall held back is never overtaken by what was typed after it, though
    // the session may have moved to the relay meanwhile.
    EXPECT_THAT(overtaken(), ::testing::IsEmpty()) << describe(*link);
}

TEST_P(StalledLANEitherWay, MovesToTheRelayWhileTheLANStaysStalledAndReportsWhatItCouldNotDeliver) {
    const Duration noticed = stallUntilNoticed(GetParam());
    EXPECT_LT(noticed, noticeLimit()) << kernel.describe();
    const Instant stalled = scheduler.now() - noticed;

    // The relay carries packets all along, so the link goes on over it.
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::relay); }))
        << describe(*link);
    RecordProperty("noticed_ms", std::to_string(noticed / 1ms));
    RecordProperty("moved_ms", std::to_string((scheduler.now() - stalled) / 1ms));
    RecordProperty("leaves", std::to_string(leavesOfTheLAN));
    RecordProperty("sessions_lost", std::to_string(losses()));
    const std::size_t typedBefore = typed.size();
    EXPECT_TRUE(waitUntil([&] { return typed.size() > typedBefore + 5 && silentlyLost().empty(); },
                          deliveryLimit))
        << "the host never saw " << fmt::format("{}", silentlyLost()) << "; " << describe(*link);
    EXPECT_TRUE(link->connectionStatus().route() == HostConnectionRoute::relay);
    EXPECT_THAT(overtaken(), ::testing::IsEmpty()) << describe(*link);
}

INSTANTIATE_TEST_SUITE_P(, StalledLANEitherWay,
                         ::testing::Values(PortStall::Way::both, PortStall::Way::toPort),
                         [](const auto& way) {
                             return way.param == PortStall::Way::both ? "BothWays" : "FromThePhone";
                         });

TEST_F(StalledLAN, RidesOutALossyLANAndDeliversWhatItTookOrReportsItLost) {
    // Each segment to or from the host's LAN port is dropped with this chance, so that nearly
    // every other round trip fails, for long enough to meet many runs of failed round trips.
    constexpr int lossPercent = 30;
    constexpr Duration lossSpan = 45s;
    const std::size_t typedBefore = typed.size();
    stall.emplace(host.call("host")["port"].get<int>(), lossPercent);
    bool isOver = false;
    const Task lossEnds = scheduler.after(lossSpan, [&] { isOver = true; });
    ASSERT_TRUE(waitUntil([&] { return isOver; }, lossSpan + 10s));
    stall->lift();
    const Instant lifted = scheduler.now();
    EXPECT_GT(typed.size(), typedBefore) << "nothing was typed into the loss";

    // The loss may yet have moved the session, or lost it just before it ended; either way the
    // link connects again, and what it took has reached the host or was reported lost.
    EXPECT_TRUE(waitUntil([&] { return isLive(*link) && silentlyLost().empty(); }, keepaliveSpan))
        << "the host never saw " << fmt::format("{}", silentlyLost()) << "; " << describe(*link);
    RecordProperty("settled_ms", std::to_string((scheduler.now() - lifted) / 1ms));
    RecordProperty("leaves", std::to_string(leavesOfTheLAN));
    RecordProperty("sessions_lost", std::to_string(losses()));
    RecordProperty("silently_lost", std::to_string(silentlyLost().size()));
    EXPECT_THAT(overtaken(), ::testing::IsEmpty()) << describe(*link);
}

} // namespace
} // namespace velmor::testing

namespace velmor::testing {
namespace {

/// Drops every packet between the phone and the TURN server, both ways, as a router that stops
/// forwarding does, until it is lifted or destroyed. For the network sandbox.
class TURNBlackhole {
public:
    TURNBlackhole() {
        nft("add table inet turnhole; "
            "add chain inet turnhole input { type filter hook input priority 0; }; "
            "add rule inet turnhole input meta l4proto { tcp, udp } th dport { 3478, 80 } drop; "
            "add rule inet turnhole input meta l4proto { tcp, udp } th sport { 3478, 80 } drop");
    }
    TURNBlackhole(const TURNBlackhole&) = delete;
    TURNBlackhole& operator=(const TURNBlackhole&) = delete;
    ~TURNBlackhole() { lift(); }

    void lift() {
        if (std::exchange(isOn_, false))
            nft("delete table inet turnhole");
    }

private:
    bool isOn_ = true;
};

/// The sandbox's TURN server, which a test stops and starts again as it was started. It stops as
/// one on another machine does: the port answers nothing, where the sandbox's own kernel would
/// refuse each packet at once.
class SandboxTURN {
public:
    SandboxTURN() {
        const std::string folder = std::getenv("VELMOR_SANDBOX");
        pid_ = std::stoi(Files::read(Files::join(folder, "turn.pid"), 64).value());
        std::ifstream line(fmt::format("/proc/{}/cmdline", pid_));
        for (std::string argument; std::getline(line, argument, '\0');)
            arguments_.push_back(argument);
        log_ = Files::join(folder, "turnserver-again.log");
    }

    ~SandboxTURN() { answerAgain(); }

    void stop() {
        nft("add table inet turnquiet; "
            "add chain inet turnquiet output { type filter hook output priority 0; }; "
            "add rule inet turnquiet output icmp type destination-unreachable drop; "
            "add rule inet turnquiet output tcp sport { 3478, 80 } tcp flags rst drop");
        isQuiet_ = true;
        ASSERT_EQ(::kill(pid_, SIGTERM), 0);
        ASSERT_TRUE(waitUntil([&] { return ::kill(pid_, 0) != 0; }));
    }

    /// Starts it again, and returns once it answers.
    void start() {
        answerAgain();
        std::string command;
        for (const std::string& argument : arguments_)
            command += fmt::format("'{}' ", argument);
        ASSERT_EQ(std::system(fmt::format("{}>>'{}' 2>&1 &", command, log_).c_str()), 0);
        ASSERT_TRUE(waitUntil([] { return answers(); }));
        pid_ = std::stoi(
            Files::read(Files::join(std::getenv("VELMOR_SANDBOX"), "turn.pid"), 64).value_or("0"));
    }

private:
    static bool answers() {
        const FileDescriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(3478)};
        ::inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
        return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }

    void answerAgain() {
        if (std::exchange(isQuiet_, false))
            nft("delete table inet turnquiet");
    }

    int pid_ = 0;
    std::vector<std::string> arguments_;
    std::string log_;
    bool isQuiet_ = false;
};

/// A phone that reaches its host over the TURN server alone, typing, when that path breaks.
class StalledRelay : public TypingPhone {
protected:
    /// The longest that the link may take to tell the break: the stall's own span, a look of the
    /// watch after it, a typed frame to begin it, and the link's own turns.
    static constexpr Duration noticeLimit =
        ICEStallWatch::stallAfter + ICEStallWatch::lookInterval + typingInterval + 750ms;
    /// From the path's return to a live session again.
    static constexpr Duration backLimit = 15s;

    void SetUp() override {
        TypingPhone::SetUp();
        if (IsSkipped())
            return;
        host.call("set_lan", {{"listening", false}});
        ASSERT_TRUE(withdrawAdvertisement());
        if (isTURNOverUDPOnly)
            leaveOutTCPTURN();
        else if (!turnTransport.empty())
            offerTURNOnlyOver(turnTransport);
        link = makeLink(throughTURNOnly());
        link->setForeground(true);
        link->start();
        ASSERT_TRUE(waitUntil([&] {
            return isConnectedBy(*link, HostConnectionRoute::relay) && hostSessionRunsOver("relay");
        })) << describe(*link);
        type();
        ASSERT_TRUE(waitUntil([&] { return typed.size() > 3 && silentlyLost().empty(); }));
    }

    /// Waits until the link stops saying that the relay carries it, and gives how long that took
    /// from `broken`, and how many frames it took meanwhile.
    std::pair<Duration, std::size_t> untilTold(Instant broken, std::size_t typedBefore) {
        EXPECT_TRUE(
            waitUntil([&] { return !isConnectedBy(*link, HostConnectionRoute::relay); }, 60s));
        EXPECT_FALSE(link->isTransportWritable());
        return {scheduler.now() - broken, typed.size() - typedBefore};
    }

    /// Waits for `span` on the link's own clock.
    bool hold(Duration span) {
        bool isOver = false;
        const Task over = scheduler.after(span, [&] { isOver = true; });
        return waitUntil([&] { return isOver; }, span + 10s);
    }

    /// Once the path is back: how long until a session carries what is typed again, and then that
    /// what was taken has reached the host, or was taken before a reported loss.
    void expectBackAndNothingSilentlyLost(Instant back) {
        const std::size_t typedBefore = typed.size();
        EXPECT_TRUE(waitUntil(
            [&] {
                return isConnectedBy(*link, HostConnectionRoute::relay) &&
                       typed.size() > typedBefore + 2 && silentlyLost().empty();
            },
            backLimit + 10s))
            << "the host never saw " << fmt::format("{}", silentlyLost()) << "; "
            << describe(*link);
        const Duration live = scheduler.now() - back;
        RecordProperty("live_again_ms", std::to_string(live / 1ms));
        EXPECT_LT(live, backLimit);
        EXPECT_THAT(overtaken(), ::testing::IsEmpty());
    }

    void recordTold(const std::pair<Duration, std::size_t>& told) {
        RecordProperty("told_ms", std::to_string(told.first / 1ms));
        RecordProperty("taken_before_told", std::to_string(told.second));
    }

    /// Whether the relay reaches the TURN server over UDP alone, where a server that stops answers
    /// nothing at all rather than closing the connection.
    bool isTURNOverUDPOnly = false;
    /// The one transport of the TURN server that is offered, "udp" or "tcp"; empty for both.
    std::string turnTransport;
};

struct RelayFault {
    Duration span;
    /// The TURN server's transport that carries the relay.
    const char* transport;
    /// The host's process stops for the span; otherwise the path drops every packet.
    bool isFrozenHost = false;
};

/// A path or a host that stops for a while and comes back: the session is kept and resumes,
/// nothing taken is lost or arrives out of order.
class EndingRelayFault : public StalledRelay, public ::testing::WithParamInterface<RelayFault> {
protected:
    EndingRelayFault() { turnTransport = GetParam().transport; }

    void freezeHost(bool frozen) {
        ASSERT_EQ(::kill(hostPid_, frozen ? SIGSTOP : SIGCONT), 0);
        isFrozen_ = frozen;
    }

    void TearDown() override {
        if (isFrozen_)
            freezeHost(false);
        StalledRelay::TearDown();
    }

    int hostPid_ = 0;
    bool isFrozen_ = false;
};

TEST_P(EndingRelayFault, KeepsTheSessionAndResumesSoonAfterTheFaultsEnd) {
    const RelayFault fault = GetParam();
    // From the fault's end to the first frame that the link takes again: at once for a host that
    // thaws, whose packets waited for it; after an outage, when the association next retries,
    // which it does at intervals that double while the path is silent.
    const Duration resumeLimit = fault.isFrozenHost ? 1s : fault.span + 2500ms;
    hostPid_ = host.call("host")["pid"].get<int>();
    const std::size_t lossesBefore = losses();
    std::optional<TURNBlackhole> blackhole;
    const Instant broken = scheduler.now();
    if (fault.isFrozenHost) {
        ASSERT_NO_FATAL_FAILURE(freezeHost(true));
    } else {
        blackhole.emplace();
    }
    ASSERT_TRUE(hold(fault.span));
    if (fault.isFrozenHost) {
        ASSERT_NO_FATAL_FAILURE(freezeHost(false));
    }
    blackhole.reset();
    const Instant ended = scheduler.now();
    const std::size_t typedAtTheEnd = typed.size();
    EXPECT_TRUE(waitUntil([&] { return typed.size() > typedAtTheEnd; }, 60s)) << describe(*link);
    const Duration resumed = scheduler.now() - ended;
    RecordProperty("resumed_ms", std::to_string(resumed / 1ms));
    RecordProperty("kept", losses() == lossesBefore ? "yes" : "no");
    RecordProperty("broken_ms", std::to_string((ended - broken) / 1ms));
    EXPECT_EQ(losses(), lossesBefore) << describe(*link);
    EXPECT_LT(resumed, resumeLimit);
    expectBackAndNothingSilentlyLost(scheduler.now());
}

INSTANTIATE_TEST_SUITE_P(
    , EndingRelayFault,
    ::testing::Values(RelayFault{1s, "udp"}, RelayFault{4s, "udp"}, RelayFault{6s, "udp"},
                      RelayFault{10s, "udp"}, RelayFault{20s, "udp"}, RelayFault{1s, "tcp"},
                      RelayFault{4s, "tcp"}, RelayFault{6s, "tcp"}, RelayFault{10s, "tcp"},
                      RelayFault{20s, "tcp"}, RelayFault{5s, "udp", true},
                      RelayFault{20s, "udp", true}, RelayFault{20s, "tcp", true}),
    [](const auto& fault) {
        return fmt::format("{}{}sOver{}", fault.param.isFrozenHost ? "HostFrozen" : "Blackout",
                           fault.param.span / 1s,
                           std::string(fault.param.transport) == "udp" ? "UDP" : "TCP");
    });

TEST_F(StalledRelay, TellsABlackholedPathAtOnceAndReportsWhatItCouldNotDeliver) {
    // Past the 30 s that a silent path keeps its session.
    constexpr Duration blackholeSpan = 40s;
    const std::size_t typedBefore = typed.size();
    std::optional<TURNBlackhole> blackhole(std::in_place);
    const Instant broken = scheduler.now();
    const auto told = untilTold(broken, typedBefore);
    recordTold(told);
    EXPECT_LT(told.first, noticeLimit) << describe(*link);
    ASSERT_TRUE(hold(blackholeSpan - (scheduler.now() - broken)));
    // The path stayed dead past the bound: the session was lost, and said so.
    EXPECT_GE(losses(), 1u);
    blackhole.reset();
    expectBackAndNothingSilentlyLost(scheduler.now());
}

// A terminal's end and the presence given while the relay's path is silent wait with the rest and
// never end the session: the host has them once the path carries again, on the same session.
TEST_F(StalledRelay, SendsATerminalsEndAndThePresenceGivenWhileItsPathIsSilent) {
    constexpr Duration silentSpan = 3s;
    const auto begun = link->beginTerminal("pane-4", 1, 24, 80);
    ASSERT_TRUE(begun);
    ASSERT_TRUE(waitUntil([&] {
        const auto held = hostSession();
        return held.is_object() && held["attachments"] == 1 && held["foreground"] == true;
    }));
    const std::string session = hostSession()["id"];
    const std::size_t lossesBefore = losses();
    std::optional<TURNBlackhole> blackhole(std::in_place);
    recordTold(untilTold(scheduler.now(), typed.size()));
    EXPECT_TRUE(link->endTerminal(*begun));
    link->setForeground(false);
    ASSERT_TRUE(hold(silentSpan));
    blackhole.reset();
    const Instant back = scheduler.now();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto held = hostSession();
            return held.is_object() && held["foreground"] == false && held["attachments"] == 0;
        },
        30s))
        << describe(*link);
    RecordProperty("had_them_ms", std::to_string((scheduler.now() - back) / 1ms));
    EXPECT_EQ(hostSession()["id"], session);
    EXPECT_EQ(losses(), lossesBefore) << describe(*link);
    EXPECT_THAT(silentlyLost(), ::testing::IsEmpty());
}

/// A relay over TURN's TCP, where what the phone wrote before its session was given up may wait in
/// its kernel for the path to come back.
class GivenUpRelay : public StalledRelay {
protected:
    GivenUpRelay() { turnTransport = "tcp"; }
};

TEST_F(GivenUpRelay, DeliversNothingOfTheSessionItGaveUpWhenThePathComesBackJustAfter) {
    constexpr Duration lossLimit = 40s;
    // The kernel retransmits into a path silent for half a minute some 25 s apart.
    constexpr Duration lateLimit = 25s;
    const std::size_t lossesBefore = losses();
    std::optional<TURNBlackhole> blackhole(std::in_place);
    ASSERT_TRUE(waitUntil([&] { return losses() > lossesBefore; }, lossLimit)) << describe(*link);
    const std::set<std::string> seenAtTheLoss = arrived();
    // Back while the connection given up still gives its allocations back, and what its kernel
    // and its association hold may still go.
    blackhole.reset();
    expectBackAndNothingSilentlyLost(scheduler.now());
    ASSERT_TRUE(hold(lateLimit));
    std::vector<std::string> late;
    const std::set<std::string> seen = arrived();
    for (const Typed& frame : typed) {
        if (frame.lossesBefore == lossesBefore && !seenAtTheLoss.contains(frame.path) &&
            seen.contains(frame.path))
            late.push_back(frame.path);
    }
    EXPECT_THAT(late, ::testing::IsEmpty());
}

TEST_F(StalledRelay, TellsALoneLineTypedOntoAPathThatDiedWhileIdle) {
    constexpr Duration idleSpan = 10s;
    constexpr Duration tellLimit = 5s;
    typing.cancel();
    TURNBlackhole blackhole;
    ASSERT_TRUE(hold(idleSpan));
    ASSERT_TRUE(link->isTransportWritable()) << "told before anything was typed";
    ASSERT_TRUE(link->send(BrowseDir{.path = "/typed/lone"}));
    const Instant typedAt = scheduler.now();
    EXPECT_TRUE(waitUntil([&] { return !link->isTransportWritable(); }, 20s));
    const Duration told = scheduler.now() - typedAt;
    RecordProperty("told_ms", std::to_string(told / 1ms));
    EXPECT_LT(told, tellLimit);
}

/// Drops every packet from the phone to the TURN server, while the server's own and those it
/// relays from the host still arrive. The host reaches the relay from its own candidates, on other
/// ports.
class TURNOneWayHole {
public:
    TURNOneWayHole() {
        nft("add table inet turnoneway; "
            "add chain inet turnoneway input { type filter hook input priority 0; }; "
            "add rule inet turnoneway input meta l4proto { tcp, udp } th dport { 3478, 80 } drop");
    }
    TURNOneWayHole(const TURNOneWayHole&) = delete;
    TURNOneWayHole& operator=(const TURNOneWayHole&) = delete;
    ~TURNOneWayHole() { nft("delete table inet turnoneway"); }
};

/// A relay over TURN's UDP, where the far end's retransmissions keep arriving.
class OneWayRelay : public StalledRelay {
protected:
    OneWayRelay() { isTURNOverUDPOnly = true; }
};

TEST_F(OneWayRelay, TellsAPathThatCarriesNothingFromThePhone) {
    constexpr Duration tellLimit = 10s;
    const std::size_t typedBefore = typed.size();
    const TURNOneWayHole hole;
    const Instant broken = scheduler.now();
    const auto told = untilTold(broken, typedBefore);
    recordTold(told);
    EXPECT_LT(told.first, tellLimit) << describe(*link);
}

/// Drops a random share of the packets between the phone and the TURN server, each way.
class LossyRelay : public StalledRelay, public ::testing::WithParamInterface<int> {
protected:
    LossyRelay() { isTURNOverUDPOnly = true; }

    /// How often the link said it was not writable. The link calls back as it stops, after the
    /// test's body, so the count lives as long as the link.
    int toldStalled = 0;
};

TEST_P(LossyRelay, KeepsItsSessionAndLosesNothingThroughALossyPath) {
    constexpr Duration lossSpan = 45s;
    const int percent = GetParam();
    const std::size_t lossesBefore = losses();
    const std::size_t typedBefore = typed.size();
    link->onTransportWritable = [this](bool writable) { toldStalled += writable ? 0 : 1; };
    nft(fmt::format("add table inet turnloss; "
                    "add chain inet turnloss input {{ type filter hook input priority 0; }}; "
                    "add rule inet turnloss input meta l4proto udp th dport 3478 "
                    "numgen random mod 100 < {0} drop; "
                    "add rule inet turnloss input meta l4proto udp th sport 3478 "
                    "numgen random mod 100 < {0} drop",
                    percent));
    const bool held = hold(lossSpan);
    nft("delete table inet turnloss");
    ASSERT_TRUE(held);
    RecordProperty("typed", std::to_string(typed.size() - typedBefore));
    RecordProperty("told_stalled", std::to_string(toldStalled));
    RecordProperty("kept", losses() == lossesBefore ? "yes" : "no");
    EXPECT_EQ(losses(), lossesBefore) << describe(*link);
    expectBackAndNothingSilentlyLost(scheduler.now());
}

INSTANTIATE_TEST_SUITE_P(, LossyRelay, ::testing::Values(5, 15, 30), [](const auto& percent) {
    return fmt::format("{}Percent", percent.param);
});

struct TURNOutage {
    /// How long the server stays down; none for one restarted at once.
    Duration down;
    bool isOverUDPOnly;
};

/// A TURN server that stops, and starts again after a while or at once.
class StoppedTURN : public StalledRelay, public ::testing::WithParamInterface<TURNOutage> {
protected:
    StoppedTURN() { isTURNOverUDPOnly = GetParam().isOverUDPOnly; }
};

TEST_P(StoppedTURN, IsToldAtOnceAndFoundAgainSoonAfterItsReturn) {
    const Duration down = GetParam().down;
    SandboxTURN turn;
    const std::size_t typedBefore = typed.size();
    const Instant broken = scheduler.now();
    ASSERT_NO_FATAL_FAILURE(turn.stop());
    if (down == Duration::zero()) {
        ASSERT_NO_FATAL_FAILURE(turn.start());
    }
    const auto told = untilTold(broken, typedBefore);
    recordTold(told);
    EXPECT_LT(told.first, noticeLimit) << describe(*link);
    if (down != Duration::zero()) {
        ASSERT_TRUE(hold(down - (scheduler.now() - broken)));
        ASSERT_NO_FATAL_FAILURE(turn.start());
    }
    // A restarted server has forgotten the allocation: only a new session carries on.
    expectBackAndNothingSilentlyLost(scheduler.now());
    EXPECT_GE(losses(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    , StoppedTURN,
    ::testing::Values(TURNOutage{Duration::zero(), false}, TURNOutage{20s, false},
                      TURNOutage{Duration::zero(), true}, TURNOutage{20s, true}),
    [](const auto& outage) {
        return std::string(outage.param.down == Duration::zero() ? "Restarted" : "DownFor20s") +
               (outage.param.isOverUDPOnly ? "OverUDP" : "");
    });

} // namespace
} // namespace velmor::testing

namespace velmor::testing {
namespace {

/// What the process holds and how much memory it uses.
struct Footprint {
    Holdings held;
    /// Resident memory, in bytes.
    std::size_t resident = 0;
    /// Bytes allocated with malloc and not yet freed, over all of its arenas.
    std::size_t heap = 0;
    /// Bytes that malloc holds free, which it may keep resident.
    std::size_t heapFree = 0;
};

Footprint footprint() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    const struct mallinfo2 heap = ::mallinfo2();
    return {holdings(), pages * ::sysconf(_SC_PAGESIZE), heap.uordblks + heap.hblkhd,
            heap.fordblks};
}

/// A phone whose LAN path comes and goes every 20 to 60 seconds for half an hour or so, with the
/// relay standing by: the relay carries the session while the LAN is gone, and a fresh standby is
/// built once the LAN has it back. Every relay leg carries a terminal's typing and its echo, some
/// 240 KB each way. Neither descriptors, threads, webrtcbin elements nor the memory in use may
/// grow from one cycle to the next; resident memory is reported, since the allocator keeps some of
/// what the connections freed. Each return to the LAN must come within `mostTimeBackToTheLAN`,
/// also after a stall that ends while the phone's path stays as it was. Too long for every run,
/// so run it by name (--gtest_also_run_disabled_tests); VELMOR_FLAP_MINUTES sets its length and
/// VELMOR_FLAP_PHASE_SECONDS, as "20-60", the span of each phase.
class FlappingLAN : public HostLinkOverRealStacks {
protected:
    /// The cycles that fill GStreamer's pools and the allocator's arenas before the count starts.
    static constexpr int warmCycles = 3;
    /// As for the links stopped while their relay connects.
    static constexpr std::size_t slack = 6;
    /// Far less than a relay's connection leaves when it is not freed, and more than the growth
    /// that the pools' swings from one sample to the next give the fit on their own.
    static constexpr double mostHeapGrowthPerCycle = 100'000;
    /// The samples, the warm ones among them, that the fit needs for those swings to stay below
    /// that; the default length takes about 12.
    static constexpr std::size_t leastCycles = warmCycles + 6;
    /// From the LAN's coming back to the session's being carried on it again: a search of the LAN
    /// and the rest before it, twice over.
    static constexpr Duration mostTimeBackToTheLAN = 30s;
    /// What a relay leg carries each way: lines typed into the shell, which echoes them.
    static constexpr std::size_t typedRuns = 4;
    static constexpr std::size_t linesPerRun = 60;
    static constexpr std::size_t lineLength = 999;

    void SetUp() override {
        HostLinkOverRealStacks::SetUp();
        if (IsSkipped())
            return;
        // The captured trail would grow the heap that is measured.
        LinkDiag::setOutputs({});
        countWebRTCBins();
        path.onPeerConnection = [this] { ++peerConnections; };
    }

    /// Waits for `span` on the link's own clock.
    bool hold(Duration span) {
        bool isOver = false;
        const Task over = scheduler.after(span, [&] { isOver = true; });
        return waitUntil([&] { return isOver; }, span + 10s);
    }

    /// Has the session carry a frame, and waits until the host has it.
    bool carries() {
        const std::string folder = fmt::format("/flap/{}", ++sent);
        return link->send(BrowseDir{.path = folder}) && waitUntil([&] {
                   const auto frames = host.call("phone_frames", {{"kind", "browse_dir"}});
                   return std::ranges::any_of(frames, [&](const auto& frame) {
                       return frame["browse_dir"]["path"] == folder;
                   });
               });
    }

    bool isBackOnTheLAN() {
        return isConnectedBy(*link, HostConnectionRoute::lan) && relayStandsBy(*link);
    }

    /// Has the session carry a shell's typing and its echo, attaching the shell first on a
    /// session that has none yet.
    bool carriesTraffic() {
        if (!shell || shellSession != link->client()) {
            echoed = 0;
            shellSession = link->client();
            const auto route = link->beginTerminal("pane-4", 1, 24, 80);
            shell = route ? std::optional(*route) : std::nullopt;
            if (!shell || !waitUntil([&] { return echoed > 0; }))
                return false;
        }
        for (std::size_t run = 0; run < typedRuns; ++run) {
            std::string typed;
            for (std::size_t line = 0; line < linesPerRun; ++line)
                typed += std::string(lineLength, static_cast<char>('a' + (line + run) % 26)) + "\r";
            const std::size_t before = echoed;
            if (!link->sendTerminalInput(*shell, toBytes(typed)) ||
                !waitUntil([&] { return echoed >= before + typed.size(); }))
                return false;
        }
        return true;
    }

    /// The span of each phase, from VELMOR_FLAP_PHASE_SECONDS.
    static std::pair<int, int> phaseSpan() {
        const char* span = std::getenv("VELMOR_FLAP_PHASE_SECONDS");
        int shortest = 20;
        int longest = 60;
        if (span)
            std::sscanf(span, "%d-%d", &shortest, &longest);
        return {shortest, std::max(shortest, longest)};
    }

    /// Runs the cycles, and gives what the process held at the end of each up time.
    std::vector<Footprint> flap() {
        const char* minutes = std::getenv("VELMOR_FLAP_MINUTES");
        const Duration length = std::chrono::minutes(minutes ? std::atoi(minutes) : 25);
        std::mt19937 random(26);
        const auto [shortest, longest] = phaseSpan();
        std::uniform_int_distribution<int> seconds(shortest, longest);
        const auto phase = [&] { return Duration(std::chrono::seconds(seconds(random))); };

        link = makeLink();
        link->onConnectionChange = [this](const HostConnectionStatus& status) {
            if (status.presence() == HostPresence::unreachable)
                ++losses;
        };
        link->onFrame = [this](const WireFrame& frame) {
            link->acceptTerminalFrame(frame);
            if (const auto* output = std::get_if<TerminalOutput>(&frame.body);
                output && shell && output->attachmentId == shell->attachmentId)
                echoed += output->bytes.size();
        };
        link->setForeground(true);
        link->start();
        EXPECT_TRUE(waitUntil([&] { return isBackOnTheLAN(); })) << describe(*link);
        const int port = host.call("host")["port"].get<int>();
        std::vector<Footprint> samples;
        for (const Instant end = scheduler.now() + length; scheduler.now() < end;) {
            const int cycle = static_cast<int>(samples.size());
            SCOPED_TRACE(fmt::format("cycle {}", cycle));
            if (!hold(phase()) || !carries())
                break;
            samples.push_back(footprint());
            const Footprint& now = samples.back();
            fmt::print("cycle {}: {}, {} peer connections made, {} sessions lost, {:.2f} MB "
                       "resident, {:.2f} MB on the heap, {:.2f} MB free in it\n",
                       cycle, describeHoldings(now.held), peerConnections, losses,
                       now.resident / 1e6, now.heap / 1e6, now.heapFree / 1e6);
            std::fflush(stdout);

            // Half the time the phone leaves the Wi-Fi; otherwise the LAN stalls and the link
            // must notice by itself, and later find by itself that it carries packets again.
            std::optional<PortStall> stall(std::in_place, port);
            const bool leavesTheWiFi = cycle % 2 == 0;
            if (leavesTheWiFi)
                path.moveTo(cellular);
            if (!waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::relay); }) ||
                !hold(phase()) || !carries() || !carriesTraffic()) {
                ADD_FAILURE() << "over the relay: " << describe(*link);
                break;
            }
            ++relayLegs;
            stall.reset();
            if (leavesTheWiFi)
                path.moveTo(wired);
            const Instant lanIsBack = scheduler.now();
            const bool isBack = waitUntil([&] { return isBackOnTheLAN(); });
            longestTimeBack = std::max(longestTimeBack, scheduler.now() - lanIsBack);
            if (!isBack || !carries()) {
                ADD_FAILURE() << "back on the LAN: " << describe(*link);
                break;
            }
        }
        link->stop();
        fmt::print("{} relay legs with traffic, at most {} ms back to the LAN\n", relayLegs,
                   longestTimeBack / 1ms);
        RecordProperty("relay_legs", std::to_string(relayLegs));
        RecordProperty("longest_ms_back_to_the_lan", std::to_string(longestTimeBack / 1ms));
        EXPECT_LT(longestTimeBack, mostTimeBackToTheLAN);
        EXPECT_GE(samples.size(), leastCycles) << "too short to tell growth from what pools hold";
        RecordProperty("sessions_lost", std::to_string(losses));
        return samples;
    }

    /// The growth after the warm cycles, per cycle, recorded for the run's report.
    void recordGrowth(const std::vector<Footprint>& samples) {
        if (samples.size() < leastCycles)
            return;
        const Footprint& warm = samples[warmCycles];
        const Footprint& last = samples.back();
        const double cycles = static_cast<double>(samples.size() - 1 - warmCycles);
        const auto perCycle = [&](std::size_t from, std::size_t to) {
            return fmt::format("{:.1f}",
                               (static_cast<double>(to) - static_cast<double>(from)) / cycles);
        };
        RecordProperty("cycles", std::to_string(samples.size()));
        RecordProperty("descriptors_per_cycle",
                       perCycle(warm.held.descriptors, last.held.descriptors));
        RecordProperty("threads_per_cycle", perCycle(warm.held.threads, last.held.threads));
        RecordProperty("resident_bytes_per_cycle", perCycle(warm.resident, last.resident));
        RecordProperty("heap_bytes_per_cycle", perCycle(warm.heap, last.heap));
        RecordProperty("free_heap_bytes_per_cycle", perCycle(warm.heapFree, last.heapFree));
        RecordProperty("fitted_heap_bytes_per_cycle",
                       fmt::format("{:.1f}", heapGrowthPerCycle(samples)));
        fmt::print("per cycle after {} warm ones: {} descriptors, {} threads, {} bytes resident, "
                   "{} bytes on the heap, {} bytes free in it\n",
                   warmCycles, perCycle(warm.held.descriptors, last.held.descriptors),
                   perCycle(warm.held.threads, last.held.threads),
                   perCycle(warm.resident, last.resident), perCycle(warm.heap, last.heap),
                   perCycle(warm.heapFree, last.heapFree));
        ::malloc_trim(0);
        fmt::print("once trimmed: {:.2f} MB resident\n", footprint().resident / 1e6);
    }

    /// The heap in use grows by this much per cycle after the warm ones, fitted through every
    /// cycle: what the pools hold at one sample and the next varies by a few hundred kilobytes.
    static double heapGrowthPerCycle(const std::vector<Footprint>& samples) {
        const std::span measured = std::span(samples).subspan(warmCycles);
        const double count = static_cast<double>(measured.size());
        const double meanCycle = (count - 1) / 2;
        double meanHeap = 0;
        for (const Footprint& sample : measured)
            meanHeap += static_cast<double>(sample.heap) / count;
        double covariance = 0;
        double variance = 0;
        for (std::size_t cycle = 0; cycle < measured.size(); ++cycle) {
            const double offset = static_cast<double>(cycle) - meanCycle;
            covariance += offset * (static_cast<double>(measured[cycle].heap) - meanHeap);
            variance += offset * offset;
        }
        return covariance / variance;
    }

    /// Descriptors, threads and webrtcbin elements stay as they were once warm, with one standby,
    /// and the heap in use grows by little more than nothing.
    static void expectNoGrowth(const std::vector<Footprint>& samples) {
        if (samples.size() >= leastCycles) {
            EXPECT_LT(heapGrowthPerCycle(samples), mostHeapGrowthPerCycle);
        }
        for (std::size_t cycle = warmCycles; cycle < samples.size(); ++cycle) {
            const Holdings& warm = samples[warmCycles].held;
            const Holdings& now = samples[cycle].held;
            EXPECT_EQ(now.bins, 1u) << "cycle " << cycle;
            EXPECT_LE(now.descriptors, warm.descriptors + slack) << "cycle " << cycle;
            EXPECT_LE(now.threads, warm.threads + slack) << "cycle " << cycle;
        }
    }

    std::shared_ptr<HostLink> link;
    int peerConnections = 0;
    int losses = 0;
    int sent = 0;
    /// The shell's attachment, on the session that it was made on, and the bytes that it echoed.
    std::optional<TerminalAttachmentRoute> shell;
    std::shared_ptr<SessionClient> shellSession;
    std::size_t echoed = 0;
    int relayLegs = 0;
    Duration longestTimeBack{};
};

TEST_F(FlappingLAN, DISABLED_HoldsNoMoreAfterEachRelayRebuild) {
    const auto samples = flap();
    recordGrowth(samples);
    expectNoGrowth(samples);
}

TEST_F(FlappingLAN, DISABLED_HoldsNoMoreAfterEachRelayRebuildWithoutTURNOverTCP) {
    leaveOutTCPTURN();
    const auto samples = flap();
    recordGrowth(samples);
    expectNoGrowth(samples);
}

} // namespace
} // namespace velmor::testing
