// The menu-bar application.

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorMac/Shell/VelmorMacApp.h"
#include "VelmorMac/Velmor/MacScreens.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Linux/Instance/LocalSocketInstance.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    using namespace velmor;
    // The launch's milestones count from here.
    VelmorTrace::elapsedMilliseconds();
    useSoftwareSceneGraph();
    const QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName("Velmor");
    // Two copies would each drive the one service, and each stop it under the other on quitting.
    LocalSocketInstance instance(Files::join(Folders::state(), VELMOR_REVERSE_DNS ".mac"));
    switch (instance.claim()) {
    case SingleInstance::Claim::runs:
        break;
    case SingleInstance::Claim::runsElsewhere:
        return 0;
    case SingleInstance::Claim::failed:
        return 1;
    }

    EventLoopScheduler scheduler;
    VelmorMacApp app(scheduler, Bundle::main(), Folders::home(), macScreens(), useScreenModules);
    instance.onHandover = [&app] { app.comeForward(); };
    QGuiApplication::exec();
    return 0;
}
