#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"

namespace velmor {
namespace {

constexpr std::size_t stepsOfTheService = 2;

} // namespace

MacMenuBarIconLabel::MacMenuBarIconLabel(MacRootCoordinator& coordinator) {
    content_.setBinding([&coordinator] {
        const MacMenuModel& menu = coordinator.menu();
        const auto& screen = coordinator.setupScreen();
        return Content{
            MacMenuBarIconModel::rings(
                menu.logins(),
                [&menu](const MacLogin& login) { return menu.isShownInMenuBar(login); },
                coordinator.now()),
            MacMenuBarIconModel::badge(needsSetup(screen),
                                       holds<MacSetupModel::Screen::ServiceTurnedOff>(screen))};
    });
    notifier_ = content_.addNotifier([this] { notify(onChange); });
}

bool MacMenuBarIconLabel::needsSetup(const MacSetupModel::Screen& screen) {
    using Screen = MacSetupModel::Screen;
    if (holds<Screen::MoveToApplications>(screen) || holds<Screen::AllowInLoginItems>(screen))
        return true;
    const auto* checklist = std::get_if<Screen::Setup>(&screen);
    if (!checklist)
        return false;
    const std::size_t count = std::min(checklist->steps.size(), stepsOfTheService);
    return std::any_of(checklist->steps.begin(), checklist->steps.begin() + long(count),
                       [](const MacSetupModel::Step& step) {
                           return step.state != MacSetupModel::StepState::done;
                       });
}

} // namespace velmor
