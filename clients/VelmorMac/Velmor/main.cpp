// The menu-bar application.

#include "VelmorMac/App/Shell/VelmorMacApp.h"
#include "VelmorMac/Views/MacScreens.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Folders.h"

#include <QApplication>
#include <QQuickWindow>

int main(int argc, char** argv) {
    using namespace velmor;
    // The software renderer starts faster, needs less memory, and draws the same everywhere.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QApplication application(argc, argv);
    QApplication::setApplicationName("Velmor");

    EventLoopScheduler scheduler;
    VelmorMacApp app(scheduler, Bundle::main(), Folders::home(), macScreens(),
                     std::string(macRootView));
    QApplication::exec();
    return 0;
}
