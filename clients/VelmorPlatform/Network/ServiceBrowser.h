#pragma once

#include "VelmorPlatform/Network/NetworkEndpoint.h"

#include <functional>
#include <string_view>
#include <vector>

namespace velmor {

/// A DNS-SD browser for one service type in the default domains. It follows the rules stated in
/// Network.h, and browses until it is destroyed.
class ServiceBrowser {
public:
    enum class State {
        ready,
        /// The system's DNS-SD service isn't there. Browsing begins by itself once it is.
        waiting,
        /// Final. Owners replace a failed browser at once, so a cause that would make the next one
        /// fail as well is reported as `waiting`.
        failed,
    };

    virtual ~ServiceBrowser() = default;

    /// Called with each new state.
    std::function<void(State)> onState;

    /// A result that appeared, or one that went away.
    struct Change {
        NetworkEndpoint endpoint;
        bool isAdded = true;
        bool operator==(const Change&) const = default;
    };

    /// Called with all current results whenever they change. An instance that is seen on several
    /// interfaces or over both IP versions is one result. Each report costs all the results: an
    /// owner that follows many set `onChanges` alone.
    std::function<void(std::vector<NetworkEndpoint>)> onResults;

    /// Called, at the same moments, with the results that appeared and those that went away
    /// since the last report. One that went and came back in between is not told.
    std::function<void(std::vector<Change>)> onChanges;

    /// Begins to browse. Call it once.
    virtual void start() = 0;
};

constexpr std::string_view description(ServiceBrowser::State state) {
    constexpr std::string_view names[] = {"ready", "waiting", "failed"};
    return names[static_cast<std::size_t>(state)];
}

} // namespace velmor
