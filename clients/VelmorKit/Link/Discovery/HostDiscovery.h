#pragma once

#include "VelmorPlatform/Network/Network.h"

namespace velmor {

struct DiscoveredService {
    std::string type;
    /// The name of the service instance.
    std::string hostname;
    std::string address;

    bool operator==(const DiscoveredService&) const = default;
};

struct HostCandidate {
    std::string advertisedHostname;
    std::string address;

    bool operator==(const HostCandidate&) const = default;
};

namespace HostDiscovery {

inline constexpr std::string_view serviceType = "_velmor._tcp";

/// One candidate for each host name among the services of our type, sorted by name. The first
/// service of a name counts, unless it has no address.
std::vector<HostCandidate> candidates(const std::vector<DiscoveredService>& services);

} // namespace HostDiscovery

/// Lists the hosts that advertise themselves on the local network. Main thread only.
class BonjourHostBrowser {
public:
    explicit BonjourHostBrowser(Network& network);

    /// Calls `onResults` with all current services after every change. Addresses are left empty.
    void start(std::function<void(std::vector<DiscoveredService>)> onResults);

    /// Stops browsing for good.
    void cancel() { browser_.reset(); }

private:
    std::unique_ptr<ServiceBrowser> browser_;
};

} // namespace velmor
