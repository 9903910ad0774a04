#include "VelmorKit/Link/Relay/WANIceConfiguration.h"

#include <algorithm>

namespace velmor {
namespace {

constexpr std::uint64_t leastValidityMs = 900'000;
constexpr std::size_t mostServers = 8;
constexpr std::size_t mostURLs = 8;

bool isApproved(std::string_view url) {
    return std::ranges::find(wanApprovedICEURLs, url) != wanApprovedICEURLs.end();
}

bool isTURN(const WANIceServer& server) {
    return std::ranges::any_of(server.urls, [](std::string_view url) {
        return url.starts_with("turn:") || url.starts_with("turns:");
    });
}

bool isAcceptable(const WANIceServer& server) {
    const bool hasCredentials = !server.username.empty() && !server.credential.empty();
    return !server.urls.empty() && server.urls.size() <= mostURLs &&
           std::ranges::all_of(server.urls, isApproved) && (hasCredentials || !isTURN(server));
}

} // namespace

WANResult<std::vector<ICEServer>> validatedServers(const WANIceConfiguration& configuration,
                                                   Date now) {
    const auto& servers = configuration.iceServers;
    if (saturatingAdd(unixMs(now), leastValidityMs) >= configuration.expiresAt ||
        servers.size() > mostServers || !std::ranges::all_of(servers, isAcceptable) ||
        std::ranges::none_of(servers, isTURN))
        return wanFailure(WANDirectError::invalidConfiguration);
    return servers;
}

} // namespace velmor
