#include "VelmorMac/App/Coordinator/MacNavigator.h"

#include "VelmorKit/Common/AppLog.h"

namespace velmor {
namespace {

using MacSetupModel::Screen;

MacRoute restingRoute(const Screen& screen, bool daemonReachable) {
    if (holds<Screen::MoveToApplications>(screen))
        return MacRoute::Setup{};
    if (holds<Screen::ServiceTurnedOff>(screen) || daemonReachable)
        return MacRoute::Menu{};
    return MacRoute::Setup{};
}

} // namespace

void MacNavigator::setRoute(MacRoute next, std::string_view reason) {
    if (next.name() != route().name())
        AppLog::app.info("route_changed from={} to={} reason={}", route().name(), next.name(),
                         reason);
    setRoute(std::move(next));
}

void MacNavigator::settle(const Screen& screen, bool daemonReachable, std::string_view reason) {
    const bool isResting = holds<MacRoute::Menu>(route()) || holds<MacRoute::Setup>(route());
    if (isResting || (showsDetail() && !daemonReachable))
        setRoute(restingRoute(screen, daemonReachable), reason);
}

void MacNavigator::onMenuClosed(const std::optional<std::string>& revokingDeviceId) {
    const auto* revoke = std::get_if<MacRoute::Revoke>(&route());
    if (showsDetail() || (revoke && revoke->device.deviceId != revokingDeviceId))
        setRoute(MacRoute::Menu{}, "close");
}

bool MacNavigator::showsDetail() const {
    return holds<MacRoute::Account>(route()) || holds<MacRoute::Settings>(route());
}

} // namespace velmor
