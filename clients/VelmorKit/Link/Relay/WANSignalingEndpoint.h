#pragma once

#include "VelmorKit/Link/Relay/WANFailure.h"
#include "VelmorPlatform/Bytes.h"

#include <optional>

namespace velmor {

class Bundle;

namespace WANSignalingEndpoint {

/// The base URL of the signaling and rendezvous services: the bundle's "VelmorSignalingURL",
/// provided that it is an https URL.
std::optional<std::string> url(const Bundle& bundle);

/// The same for the running application's bundle.
std::optional<std::string> url();

} // namespace WANSignalingEndpoint

/// The base URL with the scheme "wss" and with `path` in place of one trailing slash. Host, port,
/// query and fragment stay.
WANResult<std::string> signalingWebSocketURL(std::string_view baseURL, std::string_view path);

/// The web socket of one relay attempt. `hostIdentity` is a key of 33 bytes, and `attemptID` has 16
/// to 64 ASCII letters, digits, "-" or "_".
WANResult<std::string> directSignalingURL(std::string_view baseURL, ByteSpan hostIdentity,
                                          std::string_view attemptID);

} // namespace velmor
