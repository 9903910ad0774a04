#include "VelmorMac/Velmor/MacScreens.h"

#include "VelmorKit/Common/Pasteboard.h"
#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRemoveConfirmationPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRevokeConfirmationPresenter.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacPairView/MacPairPresenter.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"
#include "VelmorMac/Views/MacSetupView/MacSetupPresenter.h"
#include "VelmorMac/Views/MacViewsModule.h"

namespace velmor {
namespace {

std::string view(std::string_view name) {
    return "qrc:/qt/qml/VelmorMacViews/" + std::string(name) + ".qml";
}

MacScreenHeight::VisibleHeight visibleHeight(const MacRootView& root) {
    return [&root] { return root.screenVisibleHeight(); };
}

std::unique_ptr<QObject> menu(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    return std::make_unique<MacMenuPresenter>(
        app.menu(),
        MacMenuInputs{.setupScreen = [&app] { return app.setupScreen(); },
                      .updateInputs = [&app] { return app.updateInputs(); },
                      .updateBanner = [&root] { return root.updateBanner(); },
                      .hostName = [&app] { return app.hostName(); },
                      .now = [&app] { return app.now(); },
                      .replacementFailure = [&root] { return root.replacementFailure(); }},
        root.menuActions(), visibleHeight(root), root.takeNewPhone());
}

std::unique_ptr<QObject> account(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    const MacLogin login = std::get<MacRoute::Account>(app.route()).login;
    return std::make_unique<MacAccountDetailPresenter>(
        app.menu(), login, [&app] { return app.now(); }, root.accountActions(login),
        visibleHeight(root));
}

std::unique_ptr<QObject> settings(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    return std::make_unique<MacSettingsPresenter>(
        app.menu(), app.hookInstall(),
        [&app, &root] {
            return MacSettingsPresenter::Inputs{.updateInputs = app.updateInputs(),
                                                .hostName = app.hostName(),
                                                .loginItemsEnabled = root.loginItemsEnabled(),
                                                .loginItemsRequiresApproval =
                                                    root.loginItemsRequiresApproval(),
                                                .cliLinked = root.cliLinked()};
        },
        root.settingsActions(), visibleHeight(root));
}

std::unique_ptr<QObject> pair(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    return std::make_unique<MacPairPresenter>(
        root.scheduler(), app.pair(), app.hostName(), [&app] { return app.now(); },
        root.pairActions(), copyToPasteboard, visibleHeight(root));
}

std::unique_ptr<QObject> setup(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    return std::make_unique<MacSetupPresenter>(
        [&app, &root] {
            return MacSetupInputs{.screen = app.setupScreen(),
                                  .hostName = app.hostName(),
                                  .updateInputs = app.updateInputs(),
                                  .updateBanner = root.updateBanner(),
                                  .tamloActionMessage = app.tamloActionMessage(),
                                  .serviceRegistrationFailure = app.serviceRegistrationFailure(),
                                  .replacementFailure = root.replacementFailure(),
                                  .isRegistering = app.isRegistering()};
        },
        root.setupActions(), copyToPasteboard, visibleHeight(root));
}

std::unique_ptr<QObject> remove(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    return std::make_unique<MacRemoveConfirmationPresenter>(
        [&app, &root] {
            return MacRemoveConfirmationPresenter::Inputs{
                .pairedDeviceCount = std::int64_t(root.pairedDeviceCount()),
                .failure = app.removalFailure(),
                .isBlockedByHookInstall = root.isRemovalBlockedByHookInstall(),
                .installedHooks = root.installedHooks(),
                .removedLeavingHooks = app.removedLeavingHooks()};
        },
        root.removeActions(), visibleHeight(root));
}

std::unique_ptr<QObject> revoke(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    const MacPairedDevice device = std::get<MacRoute::Revoke>(app.route()).device;
    return std::make_unique<MacRevokeConfirmationPresenter>(
        [&app, &root, device] {
            return MacRevokeConfirmationPresenter::Inputs{.device = device,
                                                          .isRevoking = root.isRevoking(device),
                                                          .failureMessage =
                                                              app.revokeFailureMessage(device)};
        },
        root.revokeActions(), visibleHeight(root));
}

} // namespace

// A screen is added here with one entry: the name of its route, the URL of its QML file, and a
// function that builds its presenter from the root view, which holds the screen's inputs and
// actions. The view gets the presenter as its required property `presenter`.
const MacScreenTable& macScreens() {
    static const MacScreenTable screens{
        {"menu", {view("MacMenuView"), menu}},
        {"account", {view("MacAccountDetailView"), account}},
        {"settings", {view("MacSettingsView"), settings}},
        {"pair", {view("MacPairView"), pair}},
        {"setup", {view("MacSetupView"), setup}},
        {"remove", {view("MacRemoveConfirmationView"), remove}},
        {"revoke", {view("MacRevokeConfirmationView"), revoke}},
    };
    return screens;
}

void useScreenModules(QQmlEngine& engine) {
    useMacViewsModule(engine);
}

} // namespace velmor
