#include "VelmorKit/Link/Relay/WANRemoteChecks.h"

#include "VelmorPlatform/Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <vector>

namespace velmor::WANRemoteChecks {
namespace {

constexpr std::string_view dataChannelProtocol = "UDP/DTLS/SCTP";
constexpr std::string_view dataChannelFormat = "webrtc-datachannel";
constexpr std::string_view midPrefix = "mid:";
constexpr std::string_view candidatePrefix = "candidate:";
constexpr unsigned largestPort = 65535;
/// An IPv6 address with an interface name for its zone.
constexpr std::size_t longestAddress = 64;

/// One media section: its "m=" line, the values of its "a=mid" lines, and its candidates.
struct Section {
    std::string_view media;
    std::vector<std::string_view> mids;
    std::vector<std::string_view> candidates;
};

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

/// The media sections, or nothing when a line is not "x=value". WebRTC's own reader of a
/// description skips blanks, ends lines at a lone CR or a NUL and reads past lines it does not
/// know, so anything that it could read otherwise than this reader is refused. It also skips the
/// blanks in front of an attribute's name, so "a= mid:" is a mid to it, and here too.
std::optional<std::vector<Section>> sectionsOf(std::string_view sdp) {
    std::vector<Section> sections;
    std::vector<std::string_view> lines = Text::split(sdp, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    for (std::string_view line : lines) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] != '=' ||
            std::ranges::any_of(line, isControl))
            return std::nullopt;
        const std::string_view value =
            line.substr(std::min(line.find_first_not_of(' ', 2), line.size()));
        if (line.starts_with("m="))
            sections.push_back({line, {}, {}});
        else if (!line.starts_with("a=") || sections.empty())
            continue;
        else if (value.starts_with(midPrefix))
            sections.back().mids.push_back(value.substr(midPrefix.size()));
        else if (value.starts_with(candidatePrefix))
            sections.back().candidates.push_back(value);
    }
    return sections;
}

template <class Number>
bool parsesAs(std::string_view text, Number least, Number most) {
    Number value{};
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
    return error == std::errc() && end == text.end() && value >= least && value <= most;
}

bool isDataChannel(std::string_view media) {
    const auto words = Text::split(media, ' ');
    return words.size() == 4 && words[0] == "m=application" &&
           parsesAs<unsigned>(words[1], 1, largestPort) && words[2] == dataChannelProtocol &&
           words[3] == dataChannelFormat;
}

bool isToken(std::string_view text) {
    return !text.empty() &&
           std::ranges::none_of(text, [](char c) { return c == ' ' || isControl(c); });
}

bool consistsOf(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

bool isIPv4(std::string_view text) {
    const auto parts = Text::split(text, '.');
    return parts.size() == 4 && std::ranges::all_of(parts, [](std::string_view part) {
               return part.size() <= 3 && parsesAs<unsigned>(part, 0, 255);
           });
}

/// The 16 bytes of an IPv6 address without its zone, in any of its spellings.
std::optional<std::array<unsigned char, 16>> ipv6Bytes(std::string_view text) {
    std::array<unsigned char, 16> bytes{};
    const std::string address(text.substr(0, text.find('%')));
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

/// An IPv4 address, or an IPv6 address and its zone. Not a host name: WebRTC looks names up,
/// which would let the server have the phone resolve names of its choosing, and the candidates
/// of an honest far end carry addresses.
bool isAddress(std::string_view text) {
    constexpr std::string_view zoneCharacters = "0123456789abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
    if (text.size() > longestAddress)
        return false;
    if (!text.contains(':'))
        return isIPv4(text);
    const std::size_t zone = text.find('%');
    return consistsOf(text.substr(0, zone), "0123456789abcdefABCDEF:.") &&
           (zone == std::string_view::npos || consistsOf(text.substr(zone + 1), zoneCharacters)) &&
           ipv6Bytes(text);
}

/// Whether the IPv4 address given by its four parts is a loopback one or the unspecified one.
bool isOwnIPv4(std::span<const unsigned> parts) {
    return parts[0] == 127 || std::ranges::all_of(parts, [](unsigned part) { return part == 0; });
}

/// Whether an address that `isAddress` accepts names the phone itself: a loopback or unspecified
/// address of either IP version, also as an IPv4-mapped IPv6 address. A far end that named one
/// would have the phone connect to its own services and send them what it is told to. The
/// addresses of the phone's LAN stay, as the host may share it.
bool namesThisMachine(std::string_view address) {
    if (!address.contains(':')) {
        std::array<unsigned, 4> parts{};
        std::ranges::transform(Text::split(address, '.'), parts.begin(), [](std::string_view part) {
            unsigned value = 0;
            std::from_chars(part.begin(), part.end(), value);
            return value;
        });
        return isOwnIPv4(parts);
    }
    const auto bytes = ipv6Bytes(address);
    if (!bytes)
        return false;
    const auto isZero = [](unsigned char byte) { return byte == 0; };
    const std::span prefix(bytes->data(), 15);
    if (std::ranges::all_of(prefix, isZero) && (*bytes)[15] <= 1)
        return true;
    const bool isMapped = std::ranges::all_of(std::span(bytes->data(), 10), isZero) &&
                          (*bytes)[10] == 0xff && (*bytes)[11] == 0xff;
    const std::array<unsigned, 4> mapped{(*bytes)[12], (*bytes)[13], (*bytes)[14], (*bytes)[15]};
    return isMapped && isOwnIPv4(mapped);
}

} // namespace

WANResult<> checkAnswer(std::string_view offer, std::string_view answer) {
    const auto offered = sectionsOf(offer);
    const auto answered = sectionsOf(answer);
    if (!offered || !answered || offered->size() != answered->size())
        return wanFailure(WANDirectError::transport);
    for (std::size_t index = 0; index < answered->size(); ++index) {
        const Section& section = (*answered)[index];
        const auto& offeredMids = (*offered)[index].mids;
        if (!isDataChannel(section.media) || section.mids.size() != 1 || offeredMids.size() != 1 ||
            section.mids[0] != offeredMids[0])
            return wanFailure(WANDirectError::transport);
        // WebRTC takes the candidates that an answer carries as it takes trickled ones.
        for (const std::string_view candidate : section.candidates) {
            if (!checkCandidate({std::string(candidate)}))
                return wanFailure(WANDirectError::transport);
        }
    }
    return {};
}

WANResult<> checkCandidate(const WANTrickleCandidate& candidate) {
    if (!candidate.candidate || !candidate.candidate->starts_with(candidatePrefix))
        return wanFailure(WANDirectError::transport);
    const auto words =
        Text::split(std::string_view(*candidate.candidate).substr(candidatePrefix.size()), ' ');
    // Foundation, component, transport, priority, address, port, "typ", type, then pairs.
    if (words.size() < 8 || words.size() % 2 != 0 || !std::ranges::all_of(words, isToken))
        return wanFailure(WANDirectError::transport);
    const std::string transport = Text::lowercased(words[2]);
    const bool isKnownTransport = transport == "udp" || transport == "tcp";
    if (!isKnownTransport || !parsesAs<unsigned>(words[1], 1, 256) ||
        !parsesAs<std::uint32_t>(words[3], 0, UINT32_MAX) || !isAddress(words[4]) ||
        namesThisMachine(words[4]) || !parsesAs<unsigned>(words[5], 0, largestPort) ||
        words[6] != "typ")
        return wanFailure(WANDirectError::transport);

    bool namesTCPType = false;
    for (std::size_t at = 8; at < words.size(); at += 2) {
        // The related address is only told, never dialled, and stands as 0.0.0.0 where the far
        // end keeps its own addresses to itself.
        if (words[at] == "raddr" && !isAddress(words[at + 1]))
            return wanFailure(WANDirectError::transport);
        if (words[at] == "rport" && !parsesAs<unsigned>(words[at + 1], 0, largestPort))
            return wanFailure(WANDirectError::transport);
        namesTCPType = namesTCPType || words[at] == "tcptype";
    }
    if (transport == "tcp" && !namesTCPType)
        return wanFailure(WANDirectError::transport);
    return {};
}

} // namespace velmor::WANRemoteChecks
