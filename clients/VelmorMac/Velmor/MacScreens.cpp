#include "VelmorMac/Velmor/MacScreens.h"

#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacViewsModule.h"

namespace velmor {
namespace {

std::string view(std::string_view name) {
    return "qrc:/qt/qml/VelmorMacViews/" + std::string(name) + ".qml";
}

std::unique_ptr<QObject> menu(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    auto actions = root.menuActions();
    return std::make_unique<MacMenuPresenter>(
        app.menu(),
        MacMenuInputs{.setupScreen = [&app] { return app.setupScreen(); },
                      .updateInputs = [&app] { return app.updateInputs(); },
                      .updateBanner = [&root] { return root.updateBanner(); },
                      .hostName = [&app] { return app.hostName(); },
                      .now = [&app] { return app.now(); },
                      .replacementFailure = [&root] { return root.replacementFailure(); }},
        MacMenuActions{.onOpenAccount = std::move(actions.onOpenAccount),
                       .onPair = std::move(actions.onPair),
                       .onRevoke = std::move(actions.onRevoke),
                       .onTurnBackOn = std::move(actions.onTurnBackOn),
                       .onApproveLoginItems = std::move(actions.onApproveLoginItems),
                       .onGet = std::move(actions.onGet),
                       .onQuit = std::move(actions.onQuit),
                       .onOpenRemove = std::move(actions.onOpenRemove),
                       .onDismissReplacementFailure =
                           std::move(actions.onDismissReplacementFailure),
                       .onOpenSettings = std::move(actions.onOpenSettings)});
}

std::unique_ptr<QObject> account(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    const MacLogin login = std::get<MacRoute::Account>(app.route()).login;
    auto actions = root.accountActions(login);
    return std::make_unique<MacAccountDetailPresenter>(
        app.menu(), login, [&app] { return app.now(); },
        MacAccountActions{.onBack = std::move(actions.onBack),
                          .onToggleMenuBar = std::move(actions.onToggleMenuBar)});
}

} // namespace

// A screen is added here with one entry: the name of its route, the URL of its QML file, and a
// function that builds its presenter from the root view, which holds the screen's inputs and
// actions. The view gets the presenter as its required property `presenter`.
const MacScreenTable& macScreens() {
    static const MacScreenTable screens{
        {"menu", {view("MacMenuView"), menu}},
        {"account", {view("MacAccountDetailView"), account}},
    };
    return screens;
}

void useScreenModules(QQmlEngine& engine) {
    useMacViewsModule(engine);
}

} // namespace velmor
