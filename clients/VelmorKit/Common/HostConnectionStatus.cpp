#include "VelmorKit/Common/HostConnectionStatus.h"

#include <fmt/core.h>

#include <utility>

namespace velmor {

std::string_view spokenState(HostPresence presence) {
    switch (presence) {
    case HostPresence::unknown:
        return "state unknown";
    case HostPresence::connecting:
        return "connecting";
    case HostPresence::connected:
        return "connected";
    case HostPresence::unreachable:
        return "host offline";
    }
    std::unreachable();
}

std::string_view title(HostConnectionRoute route) {
    return route == HostConnectionRoute::lan ? "LAN" : "Relay";
}

std::string_view systemImage(HostConnectionRoute route) {
    return route == HostConnectionRoute::lan ? "link" : "shield";
}

HostConnectionStatus::HostConnectionStatus(HostPresence presence,
                                           std::optional<HostConnectionRoute> route)
    : presence_(presence), route_(isDisconnected() ? std::nullopt : route) {}

std::string HostConnectionStatus::title() const {
    if (isDisconnected())
        return "Disconnected";
    if (presence_ == HostPresence::connecting)
        return route_ ? fmt::format("Trying {}", velmor::title(*route_)) : "Connecting";
    return std::string(route_ ? velmor::title(*route_) : "Connected");
}

std::string_view HostConnectionStatus::systemImage() const {
    if (isDisconnected())
        return "wifi.slash";
    return route_ ? velmor::systemImage(*route_) : "link";
}

SemanticColor HostConnectionStatus::color() const {
    return presence_ == HostPresence::connected ? VelmorSemanticColor::green
                                                : VelmorSemanticColor::ember;
}

std::string HostConnectionStatus::spokenState() const {
    if (isDisconnected())
        return "disconnected";
    const std::string_view state = velmor::spokenState(presence_);
    return route_ ? fmt::format("{} via {}", state, velmor::title(*route_)) : std::string(state);
}

bool HostConnectionStatus::isDisconnected() const {
    return presence_ == HostPresence::unknown || presence_ == HostPresence::unreachable;
}

} // namespace velmor
