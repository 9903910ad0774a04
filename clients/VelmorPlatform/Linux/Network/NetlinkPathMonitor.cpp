#include "VelmorPlatform/Linux/Network/NetlinkPathMonitor.h"

#include "VelmorPlatform/Lifetime.h"

#include <algorithm>

namespace velmor {

NetworkPathStatus pathStatus(const std::vector<Interface>& interfaces) {
    NetworkPathStatus status;
    for (const Interface& interface : interfaces) {
        const bool isUsable = interface.isRunning && interface.kind != Interface::Kind::loopback &&
                              std::ranges::any_of(interface.addresses, [](const auto& address) {
                                  return !address.isLocalScope;
                              });
        if (!isUsable)
            continue;
        status.isSatisfied = true;
        switch (interface.kind) {
        case Interface::Kind::wiredEthernet:
            status.usesWiredEthernet = true;
            break;
        case Interface::Kind::wiFi:
            status.usesWiFi = true;
            break;
        case Interface::Kind::cellular:
            status.usesCellular = true;
            break;
        case Interface::Kind::loopback:
        case Interface::Kind::other:
            status.usesOther = true;
            break;
        }
    }
    return status;
}

void NetlinkPathMonitor::start() {
    subscription_ = watcher_.listen([this] { report(); });
    first_ = scheduler_.post([this] { report(); });
}

void NetlinkPathMonitor::report() {
    notify(onUpdate, pathStatus(watcher_.interfaces()));
}

} // namespace velmor
