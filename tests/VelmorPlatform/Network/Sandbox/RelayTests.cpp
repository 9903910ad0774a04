// Web sockets and WebRTC against the stand-in's signaling, its relay answerer and the TURN server
// in the network sandbox.

#include "SandboxFixture.h"

#include "VelmorPlatform/Files.h"
#include "support/LogCapture.h"
#include "support/ResidentMemory.h"
#include "support/WebRTCBins.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
namespace velmor::testing {
namespace {

using Json = nlohmann::json;
using ::testing::Each;
using ::testing::HasSubstr;

enum Kind : std::uint8_t { hello = 1, offer, configuration, answer, candidate };

Bytes message(Kind kind, ByteSpan payload) {
    Bytes bytes{kind};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

class RelayTest : public SandboxTest {
protected:
    std::string signalingURL(std::string_view route, std::string_view attempt) {
        std::string base = hostFacts["signaling_url"];
        base.replace(0, std::string_view("https").size(), "wss");
        return fmt::format("{}/v1/{}/{}/client/{}", base, route, fingerprint(), attempt);
    }

    std::unique_ptr<WebSocket> open(const std::string& url) {
        auto socket = network.makeWebSocket(url);
        socket->onOpen = [this] { isOpen = true; };
        socket->onMessage = [this](WebSocket::Message message) {
            EXPECT_TRUE(message.isBinary);
            received.push_back(std::move(message.data));
        };
        socket->onEnd = [this](WebSocket::Ending end) { ending = end; };
        socket->start();
        return socket;
    }

    /// Signals as a phone does, and carries a reconnecting device channel over the data channel.
    void connectByRelay(ICETransportPolicy policy,
                        std::string_view attempt = "attempt-0123456789abcdef") {
        signaling = open(signalingURL("direct", attempt));
        ASSERT_TRUE(waitUntil([&] { return isOpen; }));
        ASSERT_TRUE(signaling->send(message(hello, deviceId)));
        ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
        ASSERT_EQ(received[0][0], configuration);

        PeerConfiguration configuration{.iceTransportPolicy = policy};
        const Json offered = Json::parse(textOf(ByteSpan(received[0]).subspan(1)));
        for (const Json& server : offered["iceServers"]) {
            configuration.iceServers.push_back(
                {server["urls"], server.value("username", ""), server.value("credential", "")});
            turnPassword = server.value("credential", turnPassword);
        }
        peer = network.makePeerConnection(configuration);
        ASSERT_TRUE(peer);
        channel = peer->createDataChannel("velmor-v1");
        ASSERT_TRUE(channel);
        peer->onICEState = [&](PeerConnection::ICEState state) { iceStates.push_back(state); };
        peer->onCandidate = [&](ICECandidate found) {
            localCandidates.push_back(found.sdp);
            Json json{{"candidate", found.sdp}, {"sdpMLineIndex", found.sdpMLineIndex}};
            if (found.sdpMid)
                json["sdpMid"] = *found.sdpMid;
            signaling->send(message(candidate, bytesOf(json.dump())));
        };
        peer->onGatheringComplete = [&] {
            signaling->send(message(candidate, bytesOf(R"({"candidate":null})")));
        };

        std::optional<PeerConnection::Result<>> local;
        peer->createOffer([&](auto made) {
            ASSERT_TRUE(made) << made.error();
            peer->setLocalDescription(*made, [&](auto set) { local = set; });
        });
        ASSERT_TRUE(waitUntil([&] { return local.has_value(); }));
        ASSERT_TRUE(*local) << local->error();
        ASSERT_TRUE(signaling->send(message(offer, bytesOf(peer->localDescription()))));

        // The answer, then the host's candidates.
        std::size_t handled = 1;
        bool hasAnswer = false;
        std::vector<ICECandidate> early;
        device = reconnect();
        bool established = false;
        channel->onState = [&](DataChannel::State state) {
            if (state == DataChannel::State::open) {
                for (const Bytes& frame : outbound(*device))
                    EXPECT_TRUE(channel->send(frame));
            }
        };
        channel->onMessage = [&](DataChannel::Message message) {
            ASSERT_TRUE(device->receive_bytes(message.data));
            for (const Bytes& frame : outbound(*device))
                EXPECT_TRUE(channel->send(frame));
            established = established || isEstablished(*device);
        };
        ASSERT_TRUE(waitUntil([&] {
            for (; handled < received.size(); ++handled) {
                const Bytes& next = received[handled];
                const std::string payload(textOf(ByteSpan(next).subspan(1)));
                if (next[0] == answer) {
                    peer->setRemoteDescription(payload, [&](auto set) {
                        ASSERT_TRUE(set) << set.error();
                        hasAnswer = true;
                    });
                } else if (const Json json = Json::parse(payload); !json["candidate"].is_null()) {
                    early.push_back({json["candidate"], json.value("sdpMLineIndex", 0),
                                     json.value("sdpMid", "")});
                }
            }
            // Candidates may be added only once the answer is set.
            for (; hasAnswer && !early.empty(); early.erase(early.begin())) {
                peer->addCandidate(early.front(),
                                   [](auto added) { EXPECT_TRUE(added) << added.error(); });
            }
            return established;
        }));
        EXPECT_TRUE(waitUntil([&] {
            const auto seen = hostConnection("relay");
            return seen != nullptr && seen["established"] == true;
        }));
        EXPECT_EQ(channel->state(), DataChannel::State::open);
    }

    /// A connection that the test keeps while it makes others.
    struct Leg {
        std::unique_ptr<WebSocket> signaling;
        std::unique_ptr<PeerConnection> peer;
        std::unique_ptr<DataChannel> channel;
    };

    /// Takes the connection made last, deaf to what it reports, and makes room for another.
    Leg keepLeg() {
        Leg leg{std::move(signaling), std::move(peer), std::move(channel)};
        leg.signaling->onOpen = nullptr;
        leg.signaling->onMessage = nullptr;
        leg.signaling->onEnd = nullptr;
        leg.peer->onICEState = nullptr;
        leg.peer->onCandidate = nullptr;
        leg.peer->onGatheringComplete = nullptr;
        leg.channel->onState = nullptr;
        leg.channel->onMessage = nullptr;
        forgetConnection();
        return leg;
    }

    /// Clears what the connection made last left here, for the next one.
    void forgetConnection() {
        device.reset();
        isOpen = false;
        received.clear();
        ending.reset();
        iceStates.clear();
        localCandidates.clear();
    }

    /// Relayed connections, each with allocations on the TURN server.
    std::vector<Leg> connectRelayLegs(int count) {
        std::vector<Leg> legs;
        for (int made = 0; made < count; ++made) {
            connectByRelay(ICETransportPolicy::relay, fmt::format("attempt-{:016x}", made + 1));
            if (::testing::Test::HasFatalFailure())
                return {};
            legs.push_back(keepLeg());
        }
        return legs;
    }

    std::unique_ptr<WebSocket> signaling;
    bool isOpen = false;
    std::vector<Bytes> received;
    std::optional<WebSocket::Ending> ending;
    std::shared_ptr<core::ffi::DeviceChannel> device;
    std::unique_ptr<PeerConnection> peer;
    std::unique_ptr<DataChannel> channel;
    std::vector<PeerConnection::ICEState> iceStates;
    std::vector<std::string> localCandidates;
    std::string turnPassword;
};

TEST_F(RelayTest, OpensSignalingOverTLSThatOnlyTheSandboxAuthorityVouchesFor) {
    const auto socket = open(signalingURL("direct", "attempt-0123456789abcdef"));
    ASSERT_TRUE(waitUntil([&] { return isOpen || ending; }));
    ASSERT_TRUE(isOpen) << ending->reason;
    ASSERT_TRUE(socket->send(message(hello, deviceId)));
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0][0], configuration);
    EXPECT_TRUE(Json::parse(textOf(ByteSpan(received[0]).subspan(1))).contains("iceServers"));
}

TEST_F(RelayTest, RefusesAServerWhoseCertificateNamesAnotherHostOrThatRefusesTheUpgrade) {
    std::string byAddress = signalingURL("direct", "attempt-0123456789abcdef");
    byAddress.replace(byAddress.find("signal.velmor.example"),
                      std::string_view("signal.velmor.example").size(), "192.0.2.1");
    const auto mismatched = open(byAddress);
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
    EXPECT_FALSE(isOpen);
    EXPECT_FALSE(ending->httpStatus);
    EXPECT_THAT(ending->reason, Not(HasSubstr("192.0.2.1")));

    ending.reset();
    const auto unknown = open(signalingURL("pair", "no-such-token-0123"));
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
    EXPECT_FALSE(isOpen);
    EXPECT_EQ(ending->httpStatus, 404);
}

TEST_F(RelayTest, EndsASocketWhoseServerSendsPingsAndReadsNoPong) {
    host.call("shape_web", {{"flood", "pings"}});
    const std::size_t before = residentBytes();
    const auto socket = open(signalingURL("direct", "attempt-0123456789abcdef"));
    ASSERT_TRUE(waitUntil([&] { return ending || growthSince(before) > floodGrowthBound; }));
    EXPECT_LT(growthSince(before), floodGrowthBound);
    ASSERT_TRUE(ending);
    EXPECT_THAT(ending->reason, HasSubstr("unread"));
    EXPECT_TRUE(waitUntil([&] { return host.call("web_flood")["running"] == false; }));
}

TEST_F(RelayTest, ReportsTheCloseCodeOfAHostThatIsAway) {
    host.call("shape_web", {{"host_available", false}});
    const auto socket = open(signalingURL("direct", "attempt-0123456789abcdef"));
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
    EXPECT_EQ(ending->closeCode, 4005);
}

TEST_F(RelayTest, ReconnectsToTheHostOverADataChannel) {
    const LogCapture logs;
    connectByRelay(ICETransportPolicy::all);
    ASSERT_FALSE(iceStates.empty());
    EXPECT_THAT(iceStates,
                ::testing::Contains(::testing::AnyOf(PeerConnection::ICEState::connected,
                                                     PeerConnection::ICEState::completed)));
    ASSERT_FALSE(turnPassword.empty());
    for (const std::string& line : logs.messages)
        EXPECT_THAT(line, Not(HasSubstr(turnPassword)));
}

TEST_F(RelayTest, ReconnectsThroughTheTURNServerWhenOnlyRelaysAreAllowed) {
    connectByRelay(ICETransportPolicy::relay);
    ASSERT_FALSE(localCandidates.empty());
    EXPECT_THAT(localCandidates, Each(HasSubstr(" typ relay")));
}

TEST_F(RelayTest, ReportsTheEndOfAChannelThatTheHostCloses) {
    connectByRelay(ICETransportPolicy::all);
    std::vector<DataChannel::State> states;
    channel->onState = [&](auto state) { states.push_back(state); };
    host.call("drop", {{"route", "relay"}});
    ASSERT_TRUE(
        waitUntil([&] { return !states.empty() && states.back() == DataChannel::State::closed; }));
    EXPECT_FALSE(channel->send(toBytes("late")));
}

TEST_F(RelayTest, EndsTheHostsChannelAtOnceThoughTheConnectionIsHeldAfterItsClose) {
    connectByRelay(ICETransportPolicy::relay);
    const auto openRelays = [&] {
        return std::ranges::count_if(host.call("connections"), [](const Json& seen) {
            return seen["route"] == "relay" && seen["open"] == true;
        });
    };
    ASSERT_EQ(openRelays(), 1);
    // Let go of this young, the connection itself is held for some 3 s; its channel is not.
    channel->close();
    peer->close();
    EXPECT_TRUE(waitUntil([&] { return openRelays() == 0; }, 2s));
}

} // namespace
} // namespace velmor::testing

namespace velmor::testing {
namespace {

/// The sandbox's TURN server, or 0.
pid_t turnServer() {
    const auto text = Files::read(Files::join(std::getenv("VELMOR_SANDBOX"), "turn.pid"), 64);
    return text ? std::max(std::atoi(text->c_str()), 0) : 0;
}

/// The sandbox's TURN server, stopped so that it answers nothing until the object goes.
class SilentTURNServer {
public:
    SilentTURNServer() : pid_(turnServer()) {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0)
            throw std::runtime_error("the sandbox's TURN server could not be stopped");
    }
    ~SilentTURNServer() { ::kill(pid_, SIGCONT); }
    SilentTURNServer(const SilentTURNServer&) = delete;
    SilentTURNServer& operator=(const SilentTURNServer&) = delete;

private:
    pid_t pid_ = 0;
};

/// How long libnice tries to give back one connection's allocations on a TURN server that doesn't
/// answer, and how long a connection let go of young is held before that.
constexpr Duration silentRelease = 3s;
constexpr Duration youngHold = 3s;

TEST_F(RelayTest, TearsConnectionsDownSideBySideAndKeepsNothingWhileTheTURNServerIsSilent) {
    countWebRTCBins();
    std::vector<Leg> legs = connectRelayLegs(3);
    ASSERT_EQ(legs.size(), 3u);
    // Past the hold of connections let go of young, so that only the giving back is timed.
    const Instant connected = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        waitUntil([&] { return std::chrono::steady_clock::now() > connected + youngHold; }));
    const SilentTURNServer silent;
    const Instant start = std::chrono::steady_clock::now();
    for (Leg& leg : legs) {
        leg.channel->close();
        leg.peer->close();
    }
    legs.clear();
    ASSERT_TRUE(waitUntil([] { return liveWebRTCBins == 0; }));
    const Duration took = std::chrono::steady_clock::now() - start;
    std::cout << fmt::format("three relayed connections torn down in {:.2f} s\n",
                             std::chrono::duration<double>(took).count());
    // One connection's wait, not one after another.
    EXPECT_LT(took, silentRelease + 1s);
    EXPECT_TRUE(waitUntil([] { return liveICEAgents == 0; }, 10s));
}

/// Run by the next test in a process of its own, named in the file that VELMOR_EXIT_REPORT gives:
/// lets go of three relayed connections just before the process ends, with the TURN server silent
/// unless VELMOR_EXIT_TURN is "answering", and writes when the process began to end and when its
/// last handler ran.
TEST_F(RelayTest, DISABLED_LetsGoOfRelayedConnectionsJustBeforeItsProcessEnds) {
    static const char* report = std::getenv("VELMOR_EXIT_REPORT");
    if (!report)
        GTEST_SKIP() << "runs only as the process of the test below";
    static std::int64_t exiting = 0;
    const auto nanoseconds = [] {
        return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
    };
    static std::int64_t (*const clock)() = +nanoseconds;
    // Handlers run in the reverse order of their registration, among the destructors of static
    // objects: this one after everything that the connections started.
    std::atexit([] { std::ofstream(report) << exiting << ' ' << clock() << '\n'; });
    std::vector<Leg> legs = connectRelayLegs(3);
    ASSERT_EQ(legs.size(), 3u);
    // Left stopped: the process ends while it is, and the test below lets it go on.
    if (const char* turn = std::getenv("VELMOR_EXIT_TURN");
        !turn || std::string_view(turn) != "answering") {
        const pid_t server = turnServer();
        ASSERT_TRUE(server > 0 && ::kill(server, SIGSTOP) == 0)
            << "the sandbox's TURN server could not be stopped";
    }
    for (Leg& leg : legs) {
        leg.channel->close();
        leg.peer->close();
    }
    legs.clear();
    // This one before the objects that the connections started are destroyed.
    std::atexit([] { exiting = clock(); });
}

/// Runs the test above in a process of its own and checks that its exit took a moment only.
void endSoonAfterLastWork(const char* turn) {
    SCOPED_TRACE(fmt::format("the TURN server {}", turn));
    const TemporaryFolder folder;
    const std::string report = folder.path("exit");
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter =
        "--gtest_filter=RelayTest.DISABLED_LetsGoOfRelayedConnectionsJustBeforeItsProcessEnds";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {const_cast<char*>(executable.c_str()), filter.data(), disabled.data(),
                         nullptr};
    ASSERT_EQ(::setenv("VELMOR_EXIT_REPORT", report.c_str(), 1), 0);
    ASSERT_EQ(::setenv("VELMOR_EXIT_TURN", turn, 1), 0);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, executable.c_str(), nullptr, nullptr, arguments, environ), 0);
    ::unsetenv("VELMOR_EXIT_REPORT");
    ::unsetenv("VELMOR_EXIT_TURN");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto ended = std::chrono::steady_clock::now().time_since_epoch();
    if (const pid_t turn = turnServer(); turn > 0)
        ::kill(turn, SIGCONT);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::int64_t exiting = 0, lastHandler = 0;
    std::ifstream(report) >> exiting >> lastHandler;
    ASSERT_GT(exiting, 0);
    const auto seconds = [](std::chrono::nanoseconds span) {
        return std::chrono::duration<double>(span).count();
    };
    const std::chrono::nanoseconds ending(lastHandler - exiting);
    std::cout << fmt::format(
        "the TURN server {}: the process's own exit took {:.2f} s, and it ended {:.2f} s after "
        "its last work\n",
        turn, seconds(ending), seconds(ended - std::chrono::nanoseconds(exiting)));
    EXPECT_GE(ending.count(), 0);
    EXPECT_LT(ending, 500ms);
}

TEST(RelayExit, EndsSoonAfterItsLastWorkWhetherTheTURNServerAnswersOrNot) {
    VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX();
    for (const char* turn : {"silent", "answering"})
        endSoonAfterLastWork(turn);
}

TEST_F(RelayTest, ReportsAHostThatStopsAnsweringAndMayBeDestroyedFromItsHandlers) {
    connectByRelay(ICETransportPolicy::all);
    bool hasFailed = false;
    peer->onICEState = [&](PeerConnection::ICEState state) {
        if (state != PeerConnection::ICEState::failed)
            return;
        hasFailed = true;
        channel.reset();
        peer.reset();
    };
    // libnice's consent checks give up after about 50 s.
    host.kill();
    ASSERT_TRUE(waitUntil([&] { return hasFailed; }, 120s));
}

} // namespace
} // namespace velmor::testing

namespace velmor::testing {
namespace {

/// Relay legs one after another, each through the TURN server alone and carrying 240 KB from the
/// host, each let go of within a second or so of gathering its relayed candidates, as a phone does
/// whose LAN comes straight back. Too long for every run, so run it by name
/// (--gtest_also_run_disabled_tests); VELMOR_RELAY_LEGS sets how many legs are measured.
TEST_F(RelayTest, DISABLED_LeavesLittleBehindAfterRelayLegsLetGoOfYoung) {
    constexpr std::size_t recordBytes = 16 << 10;
    constexpr int recordsPerLeg = 15;
    // libnice keeps some 80 KB of an agent freed within a second or two of its TURN allocation
    // over TCP, which a leg let go of that soon leaves behind: about 130 KB in all. Held until its
    // allocations are older, a leg leaves nothing that shows.
    constexpr std::size_t perLegBound = 32 << 10;
    const char* count = std::getenv("VELMOR_RELAY_LEGS");
    const int legs = count ? std::max(1, std::atoi(count)) : 24;
    const std::string payload(recordBytes * 2, 'a');

    const auto leg = [&] {
        connectByRelay(ICETransportPolicy::relay);
        ASSERT_EQ(channel->state(), DataChannel::State::open);
        int connection = -1;
        for (const auto& seen : host.call("connections")) {
            if (seen["route"] == "relay" && seen["open"] == true)
                connection = seen["connection"];
        }
        ASSERT_GE(connection, 0);
        std::size_t carried = 0;
        channel->onMessage = [&](DataChannel::Message message) {
            ASSERT_TRUE(device->receive_bytes(message.data));
            for (const Bytes& frame : outbound(*device))
                channel->send(frame);
            while (auto event = device->next_event()) {
                if (const auto* record =
                        std::get_if<core::ffi::DeviceChannelEvent::Record>(&*event))
                    carried += record->payload.size();
            }
        };
        for (int record = 0; record < recordsPerLeg; ++record) {
            host.call("send_record",
                      {{"connection", connection}, {"lane", "file"}, {"payload", payload}});
        }
        ASSERT_TRUE(waitUntil([&] { return carried >= recordsPerLeg * recordBytes; }));
        channel->close();
        peer->close();
        channel.reset();
        peer.reset();
        signaling.reset();
        forgetConnection();
    };

    // Connections go on a thread of their own, some seconds after they are let go of.
    countWebRTCBins();
    const auto settled = [] { return waitUntil([] { return liveWebRTCBins == 0; }); };
    // The first legs load what every later one shares, and hold as many connections at once as
    // the later ones do, which the allocator keeps room for.
    for (int warm = 0; warm < 6; ++warm)
        ASSERT_NO_FATAL_FAILURE(leg());
    ASSERT_TRUE(settled());
    const std::size_t before = allocatedBytes();
    for (int made = 0; made < legs; ++made)
        ASSERT_NO_FATAL_FAILURE(leg());
    ASSERT_TRUE(settled());
    const std::size_t bound = before + legs * perLegBound;
    EXPECT_LE(allocatedBytes(), bound);
    const std::size_t after = allocatedBytes();
    std::cout << fmt::format("{} relay legs: {:.1f} bytes on the heap a leg\n", legs,
                             (static_cast<double>(after) - static_cast<double>(before)) / legs);
}

} // namespace
} // namespace velmor::testing
