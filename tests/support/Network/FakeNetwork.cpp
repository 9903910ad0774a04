#include "support/Network/FakeNetwork.h"

namespace velmor::testing {

std::unique_ptr<TCPConnection> FakeNetwork::makeTCPConnection(const NetworkEndpoint& endpoint,
                                                              const TCPOptions& options) {
    const auto& end = connections.emplace_back(std::make_shared<FakeTCP>(scheduler_));
    end->endpoint = endpoint;
    end->options = options;
    return FakeTCP::makeObject(end);
}

std::unique_ptr<ServiceBrowser> FakeNetwork::makeServiceBrowser(std::string_view serviceType) {
    const auto& end = browsers.emplace_back(std::make_shared<FakeBrowser>(scheduler_));
    end->serviceType = serviceType;
    return FakeBrowser::makeObject(end);
}

std::unique_ptr<PathMonitor> FakeNetwork::makePathMonitor() {
    return FakePath::makeObject(monitors.emplace_back(std::make_shared<FakePath>(scheduler_)));
}

std::unique_ptr<WebSocket> FakeNetwork::makeWebSocket(const std::string& url) {
    const auto& end = webSockets.emplace_back(std::make_shared<FakeWebSocket>(scheduler_));
    end->url = url;
    return FakeWebSocket::makeObject(end);
}

std::unique_ptr<PeerConnection>
FakeNetwork::makePeerConnection(const PeerConfiguration& configuration) {
    if (!hasWebRTC)
        return nullptr;
    const auto& end = peers.emplace_back(std::make_shared<FakePeer>(scheduler_));
    end->configuration = configuration;
    return FakePeer::makeObject(end);
}

} // namespace velmor::testing
