#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

enum class HostPresence { unknown, connecting, connected, unreachable };

std::string_view spokenState(HostPresence presence);

enum class HostConnectionRoute { lan, relay };

std::string_view title(HostConnectionRoute route);
std::string_view systemImage(HostConnectionRoute route);

/// Whether a host can be reached now, and by which road.
class HostConnectionStatus {
public:
    HostConnectionStatus() = default;

    /// Keeps the route only while connecting or connected.
    HostConnectionStatus(HostPresence presence, std::optional<HostConnectionRoute> route);

    HostPresence presence() const { return presence_; }
    std::optional<HostConnectionRoute> route() const { return route_; }

    std::string title() const;
    std::string_view systemImage() const;
    SemanticColor color() const;

    /// A complete phrase for a screen reader.
    std::string spokenState() const;

    bool operator==(const HostConnectionStatus&) const = default;

private:
    bool isDisconnected() const;

    HostPresence presence_ = HostPresence::unknown;
    std::optional<HostConnectionRoute> route_;
};

} // namespace velmor

template <>
struct std::hash<velmor::HostConnectionStatus> {
    std::size_t operator()(const velmor::HostConnectionStatus& status) const noexcept {
        const int route = status.route() ? static_cast<int>(*status.route()) + 1 : 0;
        return std::hash<int>{}(static_cast<int>(status.presence()) << 2 | route);
    }
};
