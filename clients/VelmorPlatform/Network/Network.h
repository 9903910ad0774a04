#pragma once

#include "VelmorPlatform/Network/PathMonitor.h"
#include "VelmorPlatform/Network/PeerConnection.h"
#include "VelmorPlatform/Network/ServiceBrowser.h"
#include "VelmorPlatform/Network/TCPConnection.h"
#include "VelmorPlatform/Network/WebSocket.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

/// Makes the system's network objects, and outlives them. All of them follow these rules:
///
/// - They belong to the main thread, and nothing happens before `start()` or a first operation.
/// - Handlers and completions run on the main thread, on a later turn and never inside a call to
///   the object, in the order in which things happened. A handler that isn't set is skipped.
/// - A handler or completion may call the object, replace its handlers or destroy it.
/// - Destroying an object cancels or closes it; none of its handlers or completions runs
/// afterwards.
class Network {
public:
    virtual ~Network() = default;

    virtual std::unique_ptr<TCPConnection> makeTCPConnection(const NetworkEndpoint& endpoint,
                                                             const TCPOptions& options) = 0;

    /// `serviceType` is as in "_velmor._tcp".
    virtual std::unique_ptr<ServiceBrowser> makeServiceBrowser(std::string_view serviceType) = 0;

    virtual std::unique_ptr<PathMonitor> makePathMonitor() = 0;

    /// A URL that can't be opened shows as the socket's ending.
    virtual std::unique_ptr<WebSocket> makeWebSocket(const std::string& url) = 0;

    /// Null when WebRTC is not available. The other four never give null.
    virtual std::unique_ptr<PeerConnection>
    makePeerConnection(const PeerConfiguration& configuration) = 0;

    /// Why the peer connections leave out an ICE server's URL whatever its credentials, in a few
    /// words; nothing for one that they use.
    virtual std::optional<std::string> whyICEURLIsLeftOut(std::string_view /*url*/) const {
        return std::nullopt;
    }
};

} // namespace velmor
