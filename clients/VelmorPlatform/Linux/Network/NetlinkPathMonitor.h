#pragma once

#include "VelmorPlatform/Linux/Network/Interfaces.h"
#include "VelmorPlatform/Network/PathMonitor.h"

namespace velmor {

/// Classifies the interfaces that are running and have an address beyond their own link.
NetworkPathStatus pathStatus(const std::vector<Interface>& interfaces);

/// A path monitor over the kernel's routing tables.
class NetlinkPathMonitor final : public PathMonitor {
public:
    NetlinkPathMonitor(Scheduler& scheduler, InterfaceWatcher& watcher)
        : scheduler_(scheduler), watcher_(watcher) {}

    void start() override;

private:
    void report();

    Scheduler& scheduler_;
    InterfaceWatcher& watcher_;
    InterfaceWatcher::Subscription subscription_;
    Task first_;
};

} // namespace velmor
