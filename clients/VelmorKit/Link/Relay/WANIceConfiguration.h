#pragma once

#include "VelmorKit/Link/Relay/WANFailure.h"
#include "VelmorPlatform/Network/PeerConnection.h"
#include "VelmorPlatform/Time.h"

#include <array>

namespace velmor {

/// The only STUN and TURN URLs that the signaling service may name, letter for letter.
inline constexpr std::array<std::string_view, 6> wanApprovedICEURLs = {
    "stun:stun." VELMOR_WEB_DOMAIN ":3478",
    "turn:turn." VELMOR_WEB_DOMAIN ":3478?transport=udp",
    "turn:turn." VELMOR_WEB_DOMAIN ":3478?transport=tcp",
    "turn:turn." VELMOR_WEB_DOMAIN ":80?transport=tcp",
    "turns:turn." VELMOR_WEB_DOMAIN ":5349?transport=tcp",
    "turns:turn." VELMOR_WEB_DOMAIN ":443?transport=tcp",
};

/// A server as the signaling service names it, before it has been checked.
using WANIceServer = ICEServer;

struct WANIceConfiguration {
    std::vector<WANIceServer> iceServers;
    /// The end of validity, in milliseconds since 1970.
    std::uint64_t expiresAt = 0;

    bool operator==(const WANIceConfiguration&) const = default;
};

/// The servers to hand to a peer connection. The configuration must be valid for more than 15
/// minutes, and list 1 to 8 servers of 1 to 8 approved URLs, at least one of them a TURN server
/// and each of those with credentials. Otherwise it fails with `invalidConfiguration`.
WANResult<std::vector<ICEServer>> validatedServers(const WANIceConfiguration& configuration,
                                                   Date now);

} // namespace velmor
