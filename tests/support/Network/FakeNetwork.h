#pragma once

#include "support/Network/FakeSockets.h"
#include "support/Network/FakeWebRTC.h"

#include "VelmorPlatform/Network/Network.h"

#include <map>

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
    /// ICE server URLs that the peer connections leave out, and why.
    std::map<std::string, std::string, std::less<>> leftOutURLs;

    std::unique_ptr<TCPConnection> makeTCPConnection(const NetworkEndpoint& endpoint,
                                                     const TCPOptions& options) override;
    std::unique_ptr<ServiceBrowser> makeServiceBrowser(std::string_view serviceType) override;
    std::unique_ptr<PathMonitor> makePathMonitor() override;
    std::unique_ptr<WebSocket> makeWebSocket(const std::string& url) override;
    std::unique_ptr<PeerConnection>
    makePeerConnection(const PeerConfiguration& configuration) override;
    std::optional<std::string> whyICEURLIsLeftOut(std::string_view url) const override {
        const auto found = leftOutURLs.find(url);
        return found == leftOutURLs.end() ? std::nullopt : std::optional(found->second);
    }

private:
    Scheduler& scheduler_;
};

} // namespace velmor::testing
