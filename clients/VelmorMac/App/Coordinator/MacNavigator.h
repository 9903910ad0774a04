#pragma once

#include "VelmorKit/Mac/Service/MacSetupModel.h"
#include "VelmorMac/App/Coordinator/MacRoute.h"

#include <QProperty>

namespace velmor {

/// The popover's route, and the rules by which it moves without the user.
class MacNavigator {
public:
    const MacRoute& route() const { return route_.value(); }

    /// Plain navigation, which isn't logged.
    void setRoute(MacRoute route) { route_ = std::move(route); }

    /// Logs a move to another kind of screen, with its reason.
    void setRoute(MacRoute route, std::string_view reason);

    /// Chooses between the menu and the setup screen, and leaves a screen that needs a service
    /// which has stopped answering. A pairing, revoke or removal is never interrupted.
    void settle(const MacSetupModel::Screen& screen, bool daemonReachable, std::string_view reason);

    /// Returns to the menu from the screens that needn't be there at the next opening.
    void onMenuClosed(const std::optional<std::string>& revokingDeviceId);

private:
    bool showsDetail() const;

    QProperty<MacRoute> route_{MacRoute(MacRoute::Menu{})};
};

} // namespace velmor
