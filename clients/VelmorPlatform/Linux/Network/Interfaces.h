#pragma once

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSocketNotifier>

namespace velmor {

/// One network interface as the kernel's routing tables describe it.
struct Interface {
    enum class Kind { loopback, wiredEthernet, wiFi, cellular, other };

    struct Address {
        int family = 0;
        /// Four or sixteen bytes, in network order.
        std::array<std::uint8_t, 16> bytes{};
        /// Host or link scope: not usable beyond this machine or its link.
        bool isLocalScope = false;
        bool operator==(const Address&) const = default;
    };

    int index = 0;
    std::string name;
    Kind kind = Kind::other;
    /// Up, with a carrier.
    bool isRunning = false;
    std::vector<Address> addresses;
    bool operator==(const Interface&) const = default;
};

/// Watches the interfaces, their addresses and the routes over a netlink socket, on the main
/// thread. Listeners hear of each batch of changes once, on a later turn.
class InterfaceWatcher {
public:
    /// Ends a listener's interest when destroyed, even while other listeners are being told.
    using Subscription = std::shared_ptr<std::function<void()>>;

    explicit InterfaceWatcher(Scheduler& scheduler);
    ~InterfaceWatcher();

    /// The interfaces as they are now. Empty when the kernel can't be asked.
    const std::vector<Interface>& interfaces();

    [[nodiscard]] Subscription listen(std::function<void()> listener);

private:
    void subscribe();
    void changed();

    Scheduler& scheduler_;
    FileDescriptor events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::weak_ptr<std::function<void()>>> listeners_;
    std::optional<std::vector<Interface>> interfaces_;
    Task report_;
    Lifetime lifetime_;
};

/// Reads the interfaces from the kernel at once.
std::vector<Interface> readInterfaces();

} // namespace velmor
