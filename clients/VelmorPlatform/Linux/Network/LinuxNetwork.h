#pragma once

#include "VelmorPlatform/Linux/Network/AvahiConnection.h"
#include "VelmorPlatform/Linux/Network/Interfaces.h"
#include "VelmorPlatform/Linux/Network/SocketDrains.h"
#include "VelmorPlatform/Network/Network.h"

namespace velmor {

/// The network objects of a Linux machine: POSIX sockets, netlink, Qt's web sockets, Avahi and
/// webrtcbin. It shares one netlink watcher and one Avahi client among them.
class LinuxNetwork final : public Network {
public:
    explicit LinuxNetwork(Scheduler& scheduler);
    ~LinuxNetwork() override;

    std::unique_ptr<TCPConnection> makeTCPConnection(const NetworkEndpoint& endpoint,
                                                     const TCPOptions& options) override;
    std::unique_ptr<ServiceBrowser> makeServiceBrowser(std::string_view serviceType) override;
    std::unique_ptr<PathMonitor> makePathMonitor() override;
    std::unique_ptr<WebSocket> makeWebSocket(const std::string& url) override;
    std::unique_ptr<PeerConnection>
    makePeerConnection(const PeerConfiguration& configuration) override;
    std::optional<std::string> whyICEURLIsLeftOut(std::string_view url) const override;

private:
    Scheduler& scheduler_;
    InterfaceWatcher interfaces_;
    SocketDrains drains_;
    std::unique_ptr<AvahiConnection> avahi_;
};

} // namespace velmor
