#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"

namespace velmor {

MacMenuBarIconLabel::MacMenuBarIconLabel(MacRootCoordinator& coordinator)
    : content_(
          [&coordinator] {
              const MacMenuModel& menu = coordinator.menu();
              const auto& screen = coordinator.setupScreen();
              return Content{
                  MacMenuBarIconModel::rings(
                      menu.logins(),
                      [&menu](const MacLogin& login) { return menu.isShownInMenuBar(login); },
                      coordinator.now()),
                  MacMenuBarIconModel::badge(
                      screen.needsSetup(), holds<MacSetupModel::Screen::ServiceTurnedOff>(screen))};
          },
          [this] { notify(onChange); }) {}

} // namespace velmor
