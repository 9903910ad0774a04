#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"

#include "VelmorPlatform/Linux/Network/ICEServerURLs.h"

#include "VelmorPlatform/Linux/Network/AvahiBrowser.h"
#include "VelmorPlatform/Linux/Network/GstPeerConnection.h"
#include "VelmorPlatform/Linux/Network/NetlinkPathMonitor.h"
#include "VelmorPlatform/Linux/Network/PosixTCPConnection.h"
#include "VelmorPlatform/Linux/Network/QtWebSocket.h"

namespace velmor {

LinuxNetwork::LinuxNetwork(Scheduler& scheduler)
    : scheduler_(scheduler), interfaces_(scheduler), drains_(scheduler) {}

LinuxNetwork::~LinuxNetwork() = default;

std::unique_ptr<TCPConnection> LinuxNetwork::makeTCPConnection(const NetworkEndpoint& endpoint,
                                                               const TCPOptions& options) {
    auto resolve = [this](const NetworkEndpointCases::Service& service,
                          Completion<ServiceResolution> done) {
        if (!avahi_)
            avahi_ = std::make_unique<AvahiConnection>(scheduler_);
        return avahi_->resolve(service, std::move(done));
    };
    return std::make_unique<PosixTCPConnection>(
        PosixTCPConnection::Environment{scheduler_, interfaces_, drains_, std::move(resolve)},
        endpoint, options);
}

std::unique_ptr<ServiceBrowser> LinuxNetwork::makeServiceBrowser(std::string_view serviceType) {
    if (!avahi_)
        avahi_ = std::make_unique<AvahiConnection>(scheduler_);
    return std::make_unique<AvahiBrowser>(scheduler_, *avahi_, std::string(serviceType));
}

std::unique_ptr<PathMonitor> LinuxNetwork::makePathMonitor() {
    return std::make_unique<NetlinkPathMonitor>(scheduler_, interfaces_);
}

std::unique_ptr<WebSocket> LinuxNetwork::makeWebSocket(const std::string& url) {
    return std::make_unique<QtWebSocket>(scheduler_, url);
}

std::unique_ptr<PeerConnection>
LinuxNetwork::makePeerConnection(const PeerConfiguration& configuration) {
    return GstPeerConnection::make(scheduler_, configuration);
}

std::optional<std::string> LinuxNetwork::whyICEURLIsLeftOut(std::string_view url) const {
    const std::optional<std::string_view> why = whyLeftOut(url);
    return why ? std::optional<std::string>(*why) : std::nullopt;
}

} // namespace velmor
