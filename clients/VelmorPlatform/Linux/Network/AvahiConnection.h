#pragma once

#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Linux/Network/AvahiPoll.h"
#include "VelmorPlatform/Linux/Network/PosixTCPConnection.h"

#include <avahi-client/client.h>

#include <vector>

namespace velmor {

/// One client of the system's Avahi daemon, shared by browsers and resolutions. It waits for a
/// daemon that is missing or restarts, rather than failing.
class AvahiConnection {
public:
    /// How long to wait before trying again when no client can be made at all.
    static constexpr Duration retryDelay = 5s;

    using Listener = std::shared_ptr<std::function<void()>>;

    explicit AvahiConnection(Scheduler& scheduler);
    ~AvahiConnection();

    /// The client while the daemon runs; null otherwise.
    AvahiClient* client() const { return isRunning_ ? client_ : nullptr; }

    /// Hears, on the main thread, whenever `client()` may have changed. Ends when destroyed.
    [[nodiscard]] Listener listen(std::function<void()> listener);

    /// Finds the addresses of a service instance. A link-local IPv6 address keeps its scope.
    std::shared_ptr<void> resolve(const NetworkEndpointCases::Service& service,
                                  Completion<ServiceResolution> done);

private:
    void connect();
    void stateChanged(AvahiClientState state);
    void tellListeners();

    Scheduler& scheduler_;
    AvahiPoll poll_;
    AvahiClient* client_ = nullptr;
    bool isRunning_ = false;
    std::vector<std::weak_ptr<std::function<void()>>> listeners_;
    Task retry_;
    Task report_;
    Lifetime lifetime_;
};

} // namespace velmor
