#pragma once

#include "VelmorPlatform/Network/PeerConnection.h"

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// ICE servers in the form that webrtcbin takes: one STUN server, and TURN servers with their
/// credentials inside the URL. These URLs hold secrets and are never logged.
struct WebRTCServers {
    std::optional<std::string> stun;
    std::vector<std::string> turn;
};

/// Takes the usable URLs of the given servers. It leaves out, and logs without credentials:
/// malformed URLs; TURN without a username or credential; a second STUN server, which webrtcbin
/// can't use; and "turns:", since webrtcbin's TURN over TLS doesn't check the server's certificate.
WebRTCServers webRTCServers(const std::vector<ICEServer>& servers);

/// Why `webRTCServers` leaves the URL out whatever its credentials, or nothing where it may use it.
std::optional<std::string_view> whyLeftOut(std::string_view url);

} // namespace velmor
