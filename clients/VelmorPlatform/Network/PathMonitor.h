#pragma once

#include <functional>

namespace velmor {

/// How this device reaches the network: the kinds of the interfaces that its traffic leaves by.
struct NetworkPathStatus {
    /// Some interface besides loopback is up and has an address.
    bool isSatisfied = false;
    bool usesWiFi = false;
    bool usesWiredEthernet = false;
    bool usesCellular = false;
    /// A tunnel, or an interface of unknown kind.
    bool usesOther = false;

    bool operator==(const NetworkPathStatus&) const = default;
};

/// Watches the network path until it is destroyed. It follows the rules stated in Network.h.
class PathMonitor {
public:
    virtual ~PathMonitor() = default;

    /// Called soon after `start()`, and again whenever the interfaces, their addresses or the
    /// routes change, even if the status reads the same (as on a move between two Wi-Fi networks).
    std::function<void(NetworkPathStatus)> onUpdate;

    /// Call it once.
    virtual void start() = 0;
};

} // namespace velmor
