#include "VelmorKit/Link/Relay/WANRemoteChecks.h"
#include "VelmorKit/Link/Relay/WANSignalingEndpoint.h"
#include "VelmorKit/Link/Relay/WANSignalingMessage.h"
#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Text.h"
#include "support/TemporaryFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace velmor {
namespace {

using namespace WANSignalingMessage;

const WANFailure transport = WANDirectError::transport;
const WANFailure invalid = WANDirectError::invalidConfiguration;
const WANFailure decoding = WANFailure::Decoding{};

template <class T>
std::optional<WANFailure> failureOf(const WANResult<T>& result) {
    return result ? std::nullopt : std::optional(result.error());
}

WANTrickleCandidate candidateOfSize(std::size_t size) {
    return {"candidate:" + std::string(size - 10, 'x')};
}

TEST(SignalingURL, KeepsTheBaseAndAppendsTheAttempt) {
    const Bytes key(33, 2);
    const std::string id(16, 'A');
    const std::string path = "/v1/direct/" + Hex::encode(sha256(key)) + "/client/" + id;
    const std::pair<std::string, std::string> cases[] = {
        {"https://s.example", "wss://s.example" + path},
        {"HTTPS://s.example/", "wss://s.example" + path},
        {"https://s.example:8443/a%2Fb/?k=v#f", "wss://s.example:8443/a%2Fb" + path + "?k=v#f"},
    };
    for (const auto& [base, expected] : cases)
        EXPECT_EQ(directSignalingURL(base, key, id).value(), expected);

    EXPECT_TRUE(directSignalingURL("https://s.example", key, std::string(64, '_')));
    for (const auto& bad : {std::string(15, 'a'), std::string(65, 'a'), id + ".", id + "é"})
        EXPECT_EQ(failureOf(directSignalingURL("https://s.example", key, bad)), invalid) << bad;
    EXPECT_EQ(failureOf(directSignalingURL("https://s.example", Bytes(32), id)), invalid);
    EXPECT_EQ(failureOf(directSignalingURL("https://[", key, id)), invalid);
}

TEST(SignalingURL, TheBundleMustNameAnHTTPSBase) {
    const std::pair<std::string, bool> cases[] = {{"https://s.example", true},
                                                  {"HTTPS://s.example", true},
                                                  {"http://s.example", false},
                                                  {"wss://s.example", false}};
    for (const auto& [base, isAccepted] : cases) {
        const testing::TemporaryFolder folder;
        ASSERT_TRUE(Files::writeAtomically(folder.path("A.app/Contents/Info.plist"),
                                           "<plist><dict><key>VelmorSignalingURL</key><string>" +
                                               base + "</string></dict></plist>"));
        EXPECT_EQ(WANSignalingEndpoint::url(Bundle(folder.path("A.app"))).has_value(), isAccepted)
            << base;
    }
}

TEST(ICEConfiguration, OnlyApprovedServersWithTimeLeftPass) {
    const Date now = dateFromUnixMs(1'000'000);
    const std::string stunURL(wanApprovedICEURLs[0]);
    const std::string turnURL(wanApprovedICEURLs[1]);
    const WANIceServer stun{{stunURL}};
    const WANIceServer turn{{turnURL}, "user", "secret"};

    EXPECT_EQ(validatedServers({{stun, turn}, 1'900'001}, now).value(), (std::vector{stun, turn}));
    EXPECT_TRUE(validatedServers({std::vector(8, turn), 1'900'001}, now));
    EXPECT_EQ(failureOf(validatedServers({{turn}, 1'900'000}, now)), invalid);

    const std::vector<WANIceServer> refused[] = {
        {},
        {stun},
        std::vector(9, turn),
        {turn, {}},
        {{std::vector(9, turnURL), "user", "secret"}},
        {{{turnURL}, "user", ""}},
        {turn, {{stunURL, std::string(wanApprovedICEURLs[4])}, "", "secret"}},
        {turn, {{stunURL + "/"}}},
        {turn, {{"STUN" + stunURL.substr(4)}}},
    };
    for (const auto& servers : refused)
        EXPECT_EQ(failureOf(validatedServers({servers, 1'900'001}, now)), invalid);
}

TEST(SignalingMessages, ConfigurationsNeedTheirShape) {
    const auto decode = [](std::string_view json) {
        return decodeConfiguration(encode(Kind::iceConfiguration, bytesOf(json)));
    };
    EXPECT_EQ(decode(R"({"iceServers":[{"urls":["u"],"username":null}],"x":1,
                         "expiresAt":18446744073709551615})")
                  .value(),
              (WANIceConfiguration{{{{"u"}}}, UINT64_MAX}));
    for (const auto* json :
         {"", "[]", R"({"iceServers":[]})", R"({"iceServers":[],"expiresAt":-1})",
          R"({"iceServers":[{"urls":"u"}],"expiresAt":1})", R"({"iceServers":[1],"expiresAt":1})"})
        EXPECT_EQ(failureOf(decode(json)), decoding) << json;
    EXPECT_EQ(failureOf(decode(std::string(65'535, '['))), decoding);
    EXPECT_EQ(failureOf(decode(std::string(65'536, ' '))), transport);
    EXPECT_EQ(failureOf(decodeConfiguration({})), transport);
}

TEST(SignalingMessages, CandidatesAreCheckedOnTheWayIn) {
    const std::string end = R"({"candidate":null})";
    const std::pair<std::string, std::optional<WANFailure>> cases[] = {
        {R"({"candidate":"candidate:1","sdpMid":"0","sdpMLineIndex":65535})", std::nullopt},
        {end + std::string(8191 - end.size(), ' '), std::nullopt},
        {end + std::string(8192 - end.size(), ' '), transport},
        {R"({"sdpMid":"0"})", transport},
        {R"({"candidate":"a=candidate:1"})", transport},
        {R"({"candidate":null,"sdpMid":")" + std::string(257, 'm') + "\"}", transport},
        {R"({"candidate":7})", decoding},
        {R"({"candidate":"candidate:1","sdpMLineIndex":65536})", decoding},
    };
    for (const auto& [json, failure] : cases) {
        WANTrickleBudget budget;
        EXPECT_EQ(failureOf(decodeCandidate(encode(Kind::trickleCandidate, bytesOf(json)), budget)),
                  failure)
            << json;
    }
    EXPECT_EQ(textOf(encodeCandidate({})), "\x05" + end);
}

TEST(TrickleBudget, BoundsCountBytesAndTheEnd) {
    WANTrickleBudget byCount;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(byCount.accept(candidateOfSize(10)));
    EXPECT_FALSE(byCount.accept(candidateOfSize(10)));
    EXPECT_TRUE(byCount.accept({}));
    EXPECT_FALSE(byCount.accept({}));

    WANTrickleBudget byBytes;
    EXPECT_FALSE(byBytes.accept(candidateOfSize(4097)));
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(byBytes.accept(candidateOfSize(4096)));
    EXPECT_TRUE(byBytes.accept(candidateOfSize(4086)));
    EXPECT_FALSE(byBytes.accept(candidateOfSize(11)));
    EXPECT_TRUE(byBytes.accept(candidateOfSize(10)));
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

const std::string offer = "v=0\r\n"
                          "o=- 1 0 IN IP4 0.0.0.0\r\n"
                          "s=-\r\n"
                          "t=0 0\r\n"
                          "a=group:BUNDLE application0\r\n"
                          "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                          "c=IN IP4 0.0.0.0\r\n"
                          "a=setup:actpass\r\n"
                          "a=mid:application0\r\n"
                          "a=sctp-port:5000\r\n";

const std::string answer = "v=0\r\n"
                           "o=- 2 2 IN IP4 0.0.0.0\r\n"
                           "s=-\r\n"
                           "t=0 0\r\n"
                           "a=group:BUNDLE application0\r\n"
                           "m=application 48680 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                           "c=IN IP4 192.0.2.2\r\n"
                           "a=mid:application0\r\n"
                           "a=sctp-port:5000\r\n"
                           "a=ice-ufrag:vUKI\r\n"
                           "a=ice-pwd:9rYohCPbwZrrTwHqbwsO9F\r\n"
                           "a=setup:active\r\n";

TEST(RemoteChecks, AnAnswerMustBeTheOfferedDataChannel) {
    const auto edited = [](std::string_view part, std::string_view replacement) {
        return Text::replacing(answer, part, replacement);
    };
    const std::string media = "m=application 48680 UDP/DTLS/SCTP webrtc-datachannel";
    EXPECT_TRUE(WANRemoteChecks::checkAnswer(offer, answer));
    EXPECT_TRUE(WANRemoteChecks::checkAnswer(offer, edited("\r\n", "\n")));
    EXPECT_TRUE(WANRemoteChecks::checkAnswer(offer, edited("a=setup:active", "a=sendrecv")));
    EXPECT_TRUE(WANRemoteChecks::checkAnswer(
        offer, answer + "a=candidate:1 1 udp 1 192.0.2.2 48680 typ host\r\n"));

    const std::string refused[] = {
        edited(media, "m=audio 9 UDP/TLS/RTP/SAVPF 111"),
        edited(media, "m=video 9 UDP/TLS/RTP/SAVPF 96"),
        edited(media, "m=application 9 DTLS/SCTP webrtc-datachannel"),
        edited(media, "m=application 9 UDP/DTLS/SCTP webrtc-datachannel other"),
        edited(media, "m=application 0 UDP/DTLS/SCTP webrtc-datachannel"),
        edited(media, "m=application 65536 UDP/DTLS/SCTP webrtc-datachannel"),
        edited("a=mid:application0", "a=mid:other"),
        edited("a=mid:application0\r\n", ""),
        edited("a=mid:application0", "a=mid:application0\r\na=mid:application0"),
        answer + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:application0\r\n",
        answer + "a=candidate:1 1 tcp 1 192.0.2.2 9 typ host\r\n",
        // Lines that WebRTC's own reader would read otherwise.
        answer + "a= candidate:1 1 tcp 1 192.0.2.2 9 typ host\r\n",
        edited("a=mid:application0", "a= mid:other\r\na=mid:application0"),
        edited("c=IN", " m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN"),
        edited("a=setup:active", "a=setup:active\rm=audio 9 RTP/AVP 0"),
        edited("s=-", "s=-\r\n\r\nm=audio 9 RTP/AVP 0"),
        edited("s=-", std::string("s=-\0", 4)),
        "",
    };
    for (const auto& sdp : refused)
        EXPECT_EQ(failureOf(WANRemoteChecks::checkAnswer(offer, sdp)), transport) << sdp;
}

TEST(RemoteChecks, ACandidateMustHaveTheStandardForm) {
    const std::string accepted[] = {
        "candidate:1 1 udp 2130706431 192.0.2.9 9 typ host",
        "candidate:a+/Z 1 UDP 1 2001:db8::1 65535 typ srflx raddr 0.0.0.0 rport 0",
        "candidate:1 1 tcp 1 192.0.2.9 9 typ host tcptype passive generation 0",
        "candidate:1 2 udp 1 192.0.2.9 9 typ relay raddr 192.0.2.1 rport 3478",
        "candidate:1 1 udp 1 fe80::1%lan0 9 typ host",
    };
    for (const auto& text : accepted)
        EXPECT_TRUE(WANRemoteChecks::checkCandidate({text})) << text;

    const std::optional<std::string> refused[] = {
        std::nullopt,
        "a=candidate:1 1 udp 1 192.0.2.9 9 typ host",
        "candidate:",
        "candidate:garbage",
        "candidate:1 1 udp 1 192.0.2.9 9",
        "candidate:1 1 udp 1 192.0.2.9 9 typ",
        "candidate:1 1 udp 1 192.0.2.9 9 type host",
        "candidate:1 0 udp 1 192.0.2.9 9 typ host",
        "candidate:1 -1 udp 1 192.0.2.9 9 typ host",
        "candidate:1 1 sctp 1 192.0.2.9 9 typ host",
        "candidate:1 1 tcp 1 192.0.2.9 9 typ host",
        "candidate:1 1 udp 4294967296 192.0.2.9 9 typ host",
        "candidate:1 1 udp 1 192.0.2.9 65536 typ host",
        "candidate:1 1 udp 1 fe80::1%lan/0 9 typ host",
        "candidate:1 1 udp 1 evil_host 9 typ host",
        // WebRTC looks up names, so a server could have the phone resolve names of its choice.
        "candidate:1 1 udp 1 0c4b1f7e-2d2c-4a38-9d1e-5a8f3b9e2c11.local 9 typ host",
        "candidate:1 1 udp 1 fe80::1%host.local 9 typ host",
        "candidate:1 1 udp 1 192.0.2 9 typ host",
        "candidate:1 1 udp 1 192.0.2.256 9 typ host",
        "candidate:1 1 udp 1 192.0.2.9 9 typ srflx raddr host.local rport 1",
        "candidate:1 1 udp 1 192.0.2.9 9 typ srflx raddr",
        "candidate:1 1 udp 1 192.0.2.9 9 typ srflx raddr x/y rport 1",
        "candidate:1 1 udp 1 192.0.2.9 9 typ srflx raddr 1.2.3.4 rport 70000",
        "candidate:1  1 udp 1 192.0.2.9 9 typ host",
        "candidate:1 1 udp 1 192.0.2.9 9 typ host\tx y",
    };
    for (const auto& text : refused)
        EXPECT_EQ(failureOf(WANRemoteChecks::checkCandidate({text})), transport)
            << text.value_or("(end)");
}

TEST(RemoteChecks, ACandidateMayNotNameThePhonesOwnMachine) {
    // Private and link-local addresses stay: the host may share the phone's network.
    for (const std::string_view address :
         {"192.168.1.20", "10.0.0.1", "172.16.0.1", "128.0.0.1", "0.0.0.1", "fe80::1%lan0",
          "fd00::1", "::2", "::ffff:192.168.1.20", "::ffff:128.0.0.1"}) {
        const std::string text = fmt::format("candidate:1 1 udp 1 {} 9 typ host", address);
        EXPECT_TRUE(WANRemoteChecks::checkCandidate({text})) << text;
    }
    for (const std::string_view address :
         {"127.0.0.1", "127.255.255.254", "127.000.000.001", "0.0.0.0", "000.0.0.0", "::1",
          "::", "0:0:0:0:0:0:0:1", "::0.0.0.1", "::1%lo", "::ffff:127.0.0.1", "::ffff:7f00:1",
          "::FFFF:127.1.2.3", "::ffff:0.0.0.0", "0:0:0:0:0:ffff:7f00:0001"}) {
        const std::string text =
            fmt::format("candidate:1 1 tcp 1 {} 9 typ host tcptype active", address);
        EXPECT_EQ(failureOf(WANRemoteChecks::checkCandidate({text})), transport) << text;
    }
    // Also inside an answer, where candidates are taken as trickled ones are.
    EXPECT_EQ(failureOf(WANRemoteChecks::checkAnswer(
                  offer, answer + "a=candidate:1 1 udp 1 127.0.0.1 48680 typ host\r\n")),
              transport);
    // An IPv6 address must be one.
    EXPECT_EQ(failureOf(WANRemoteChecks::checkCandidate({"candidate:1 1 udp 1 1:2:3 9 typ host"})),
              transport);
}

} // namespace
} // namespace velmor
