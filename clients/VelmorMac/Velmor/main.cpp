// The menu-bar application.

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorMac/Shell/VelmorMacApp.h"
#include "VelmorMac/Velmor/MacScreens.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Folders.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    using namespace velmor;
    // The launch's milestones count from here.
    VelmorTrace::elapsedMilliseconds();
    useSoftwareSceneGraph();
    const QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName("Velmor");

    EventLoopScheduler scheduler;
    VelmorMacApp app(scheduler, Bundle::main(), Folders::home(), macScreens(), useScreenModules);
    QGuiApplication::exec();
    return 0;
}
