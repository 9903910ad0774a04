#include "VelmorPlatform/Linux/Network/ICEServerURLs.h"

#include "VelmorPlatform/Log.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>

namespace velmor {
namespace {

constexpr Logger logger("network");

struct ParsedURL {
    std::string scheme;
    /// "host:port", with brackets around an IPv6 address.
    std::string hostPort;
    std::string query;
};

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

/// Accepts "scheme:host:port" and "scheme:host:port?transport=udp|tcp"; the port may be left out
/// only where the scheme has a default.
std::optional<ParsedURL> parse(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    ParsedURL parsed{.scheme = std::string(url.substr(0, colon))};
    std::string_view rest = url.substr(colon + 1);
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        parsed.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        if (parsed.query != "transport=udp" && parsed.query != "transport=tcp")
            return std::nullopt;
    }
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':')
                return std::nullopt;
            port = rest.substr(close + 2);
        }
        if (host.empty() ||
            host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
    } else if (const std::size_t last = rest.rfind(':'); last != std::string_view::npos) {
        host = rest.substr(0, last);
        port = rest.substr(last + 1);
    }
    if (host.empty() || (!rest.starts_with('[') && !std::ranges::all_of(host, isHostCharacter)))
        return std::nullopt;
    unsigned number = 0;
    if (port.empty()) {
        number = parsed.scheme == "turns" ? 5349 : 3478;
    } else {
        const auto [end, error] = std::from_chars(port.begin(), port.end(), number);
        if (error != std::errc() || end != port.end() || number == 0 || number > 65535)
            return std::nullopt;
    }
    parsed.hostPort = rest.starts_with('[') ? fmt::format("[{}]:{}", host, number)
                                            : fmt::format("{}:{}", host, number);
    return parsed;
}

std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~").contains(c))
            encoded += c;
        else
            encoded += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return encoded;
}

void leaveOut(std::string_view scheme, std::string_view why) {
    logger.info("ice_server_left_out scheme={} reason={}", scheme, why);
}

constexpr std::string_view malformed = "malformed";
constexpr std::string_view uncheckedTLS = "TLS to the TURN server is not checked";
constexpr std::string_view unknownScheme = "unknown scheme";

} // namespace

WebRTCServers webRTCServers(const std::vector<ICEServer>& servers) {
    WebRTCServers result;
    for (const ICEServer& server : servers) {
        for (const std::string& url : server.urls) {
            const std::optional<ParsedURL> parsed = parse(url);
            if (!parsed) {
                leaveOut(url.substr(0, url.find(':')).substr(0, 8), malformed);
            } else if (parsed->scheme == "stun" && parsed->query.empty()) {
                if (result.stun)
                    leaveOut("stun", "only one STUN server is used");
                else
                    result.stun = "stun://" + parsed->hostPort;
            } else if (parsed->scheme == "turn") {
                if (server.username.empty() || server.credential.empty()) {
                    leaveOut("turn", "no credentials");
                    continue;
                }
                result.turn.push_back(
                    fmt::format("turn://{}:{}@{}{}{}", percentEncoded(server.username),
                                percentEncoded(server.credential), parsed->hostPort,
                                parsed->query.empty() ? "" : "?", parsed->query));
            } else if (parsed->scheme == "turns") {
                leaveOut("turns", uncheckedTLS);
            } else {
                leaveOut(parsed->scheme.substr(0, 8), unknownScheme);
            }
        }
    }
    return result;
}

std::optional<std::string_view> whyLeftOut(std::string_view url) {
    const std::optional<ParsedURL> parsed = parse(url);
    if (!parsed)
        return malformed;
    if (parsed->scheme == "turns")
        return uncheckedTLS;
    if (parsed->scheme == "turn" || (parsed->scheme == "stun" && parsed->query.empty()))
        return std::nullopt;
    return parsed->scheme == "stun" ? malformed : unknownScheme;
}

} // namespace velmor
