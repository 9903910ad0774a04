#pragma once

#include "support/Network/FakeSockets.h"
#include "support/Network/FakeWebRTC.h"

#include "VelmorPlatform/Network/Network.h"

namespace velmor::testing {

/// A network in which nothing happens unless the test makes it. Each object that it hands out has
/// a far end here, which records what the object is asked and outlives it. What a far end reports
/// arrives on a later turn of the scheduler, in order.
class FakeNetwork final : public Network {
public:
    explicit FakeNetwork(Scheduler& scheduler) : scheduler_(scheduler) {}

    // The far ends, oldest first.
    std::vector<std::shared_ptr<FakeTCP>> connections;
    std::vector<std::shared_ptr<FakeBrowser>> browsers;
    std::vector<std::shared_ptr<FakePath>> monitors;
    std::vector<std::shared_ptr<FakeWebSocket>> webSockets;
    std::vector<std::shared_ptr<FakePeer>> peers;

    bool hasWebRTC = true;

    std::unique_ptr<TCPConnection> makeTCPConnection(const NetworkEndpoint& endpoint,
                                                     const TCPOptions& options) override;
    std::unique_ptr<ServiceBrowser> makeServiceBrowser(std::string_view serviceType) override;
    std::unique_ptr<PathMonitor> makePathMonitor() override;
    std::unique_ptr<WebSocket> makeWebSocket(const std::string& url) override;
    std::unique_ptr<PeerConnection>
    makePeerConnection(const PeerConfiguration& configuration) override;

private:
    Scheduler& scheduler_;
};

} // namespace velmor::testing
