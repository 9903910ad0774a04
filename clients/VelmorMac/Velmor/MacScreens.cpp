#include "VelmorMac/Velmor/MacScreens.h"

#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRemoveConfirmationPresenter.h"
#include "VelmorMac/Views/MacConfirmations/MacRevokeConfirmationPresenter.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacPairView/MacPairPresenter.h"
#include "VelmorMac/Views/MacPasteboard.h"
#include "VelmorMac/Views/MacSettingsView/MacSettingsPresenter.h"
#include "VelmorMac/Views/MacSetupView/MacSetupPresenter.h"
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

std::unique_ptr<QObject> settings(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    auto actions = root.settingsActions();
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
        MacSettingsPresenter::Actions{.onBack = std::move(actions.onBack),
                                      .onOpenAccount = std::move(actions.onOpenAccount),
                                      .onToggleHarness = std::move(actions.onToggleHarness)},
        MacSettingsPresenter::mainScreenVisibleHeight());
}

std::unique_ptr<QObject> pair(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    auto actions = root.pairActions();
    return std::make_unique<MacPairPresenter>(
        root.scheduler(), app.pair(), app.hostName(), [&app] { return app.now(); },
        MacPairPresenter::Actions{.onBack = std::move(actions.onBack),
                                  .onCancel = std::move(actions.onCancel),
                                  .onConfirm = std::move(actions.onConfirm)},
        copyToPasteboard);
}

std::unique_ptr<QObject> setup(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    auto actions = root.setupActions();
    return std::make_unique<MacSetupPresenter>(
        [&app, &root] {
            return MacSetupInputs{.screen = app.setupScreen(),
                                  .hostName = app.hostName(),
                                  .updateInputs = app.updateInputs(),
                                  .updateBanner = root.updateBanner(),
                                  .tamloActionMessage = app.tamloActionMessage(),
                                  .serviceRegistrationFailure = app.serviceRegistrationFailure(),
                                  .isRegistering = app.isRegistering()};
        },
        MacSetupPresenter::Actions{.onOpenLoginItemsSettings =
                                       std::move(actions.onOpenLoginItemsSettings),
                                   .onShowInFinder = std::move(actions.onShowInFinder),
                                   .onInstallTamlo = std::move(actions.onInstallTamlo),
                                   .onPair = std::move(actions.onPair),
                                   .onGet = std::move(actions.onGet)},
        copyToPasteboard);
}

std::unique_ptr<QObject> remove(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    auto actions = root.removeActions();
    return std::make_unique<MacRemoveConfirmationPresenter>(
        [&app, &root] {
            return MacRemoveConfirmationPresenter::Inputs{
                .pairedDeviceCount = std::int64_t(root.pairedDeviceCount()),
                .failure = app.removalFailure(),
                .isBlockedByHookInstall = root.isRemovalBlockedByHookInstall()};
        },
        MacRemoveConfirmationPresenter::Actions{.onCancel = std::move(actions.onCancel),
                                                .onConfirm = std::move(actions.onConfirm)});
}

std::unique_ptr<QObject> revoke(MacRootView& root) {
    MacRootCoordinator& app = root.coordinator();
    const MacPairedDevice device = std::get<MacRoute::Revoke>(app.route()).device;
    auto actions = root.revokeActions();
    return std::make_unique<MacRevokeConfirmationPresenter>(
        [&app, &root, device] {
            return MacRevokeConfirmationPresenter::Inputs{.device = device,
                                                          .isRevoking = root.isRevoking(device),
                                                          .failureMessage =
                                                              app.revokeFailureMessage(device)};
        },
        MacRevokeConfirmationPresenter::Actions{.onCancel = std::move(actions.onCancel),
                                                .onConfirm = std::move(actions.onConfirm)});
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
