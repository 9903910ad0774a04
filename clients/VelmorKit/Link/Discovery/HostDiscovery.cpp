#include "VelmorKit/Link/Discovery/HostDiscovery.h"

#include <map>

namespace velmor {

std::vector<HostCandidate>
HostDiscovery::candidates(const std::vector<DiscoveredService>& services) {
    std::map<std::string, std::string> addresses;
    for (const DiscoveredService& service : services) {
        if (service.type != serviceType)
            continue;
        if (std::string& address = addresses[service.hostname]; address.empty())
            address = service.address;
    }

    std::vector<HostCandidate> result;
    for (const auto& [hostname, address] : addresses)
        result.push_back({hostname, address});
    return result;
}

BonjourHostBrowser::BonjourHostBrowser(Network& network)
    : browser_(network.makeServiceBrowser(HostDiscovery::serviceType)) {}

void BonjourHostBrowser::start(std::function<void(std::vector<DiscoveredService>)> onResults) {
    if (!browser_)
        return;
    browser_->onResults = [onResults = std::move(onResults)](const auto& endpoints) {
        std::vector<DiscoveredService> services;
        for (const NetworkEndpoint& endpoint : endpoints) {
            if (const auto* service = std::get_if<NetworkEndpoint::Service>(&endpoint))
                services.push_back({.type = service->type, .hostname = service->name});
        }
        onResults(std::move(services));
    };
    browser_->start();
}

} // namespace velmor
