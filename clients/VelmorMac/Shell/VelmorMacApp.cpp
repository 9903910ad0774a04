#include "VelmorMac/Shell/VelmorMacApp.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/AutostartLoginItem.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>
#include <QUrl>

namespace velmor {
namespace {

void openFolder(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

/// The application is dark whatever the desktop's theme, also in the few system dialogs it shows.
void setDarkAppearance() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(17, 21, 18));
    palette.setColor(QPalette::WindowText, QColor(236, 239, 232));
    palette.setColor(QPalette::Base, QColor(30, 36, 31));
    palette.setColor(QPalette::Text, QColor(236, 239, 232));
    palette.setColor(QPalette::Button, QColor(43, 51, 44));
    palette.setColor(QPalette::ButtonText, QColor(236, 239, 232));
    QGuiApplication::setPalette(palette);
}

} // namespace

VelmorMacApp::VelmorMacApp(Scheduler& scheduler, const Bundle& bundle, std::string home,
                           const MacScreenTable& screens, MacPopover::PrepareEngine prepareEngine)
    : delegate_(setDarkAppearance),
      environment_(
          scheduler, bundle, std::move(home),
          {.openSystemLoginItemsSettings = [] { openFolder(AutostartLoginItem::folder()); },
           .terminate = [this] { terminate(); },
           .showUpdateNotice =
               [this](const UpdateNotice& notice) { statusItem_.showNotice(notice); }}),
      rootView_(scheduler, environment_.coordinator(), bundle.path(),
                [](const std::string& path) { openFolder(Files::parent(path)); }),
      statusItem_(rootView_, screens, std::move(prepareEngine)),
      quitSignals_([this] { terminate(); }) {
    delegate_.appService = &environment_.appService();
    statusItem_.popover().onCloseRequested = [this] { terminate(); };

    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A quit that the desktop asks for, such as at the end of the session, also stops the service.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
        if (!std::exchange(isTerminating_, true))
            delegate_.applicationShouldTerminate();
    });
    launching_ = scheduler.post([this] {
        delegate_.applicationDidFinishLaunching();
        statusItem_.start();
    });
    firstLaunch_ = scheduler.post(
        [this] { environment_.coordinator().runFirstLaunchSideEffectsIfSupportedLocation(); });
}

void VelmorMacApp::comeForward() {
    AppLog::app.info("handover_received");
    statusItem_.open();
}

void VelmorMacApp::terminate() {
    if (std::exchange(isTerminating_, true))
        return;
    delegate_.applicationShouldTerminate();
    QCoreApplication::exit(0);
}

} // namespace velmor
