// Reaches the core through the installed bindings, and finds the library's resources: its QML
// modules linked in, and the engine marks where the package says they are.

#ifdef QT_NO_KEYWORDS
#error "This program stands for an application with Qt's keywords on"
#endif

#include "VelmorKit/Pairing/DevicePairingIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fmt/format.h>

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    const QTemporaryDir folder;
    const auto made = velmor::DevicePairingIdentity::loadOrCreate(folder.path().toStdString());
    const auto loaded = velmor::DevicePairingIdentity::loadOrCreate(folder.path().toStdString());
    if (!made || !loaded || made->deviceId != loaded->deviceId) {
        fmt::print(stderr, "the identity was not made and loaded again\n");
        return 1;
    }
    for (const char* module : {":/qt/qml/DuviduDesign/qmldir", ":/qt/qml/VelmorKitViews/qmldir"}) {
        if (!QFile::exists(QString::fromUtf8(module))) {
            fmt::print(stderr, "{} is missing\n", module);
            return 1;
        }
    }
    if (QDir(QStringLiteral(VELMOR_KIT_RESOURCES)).entryList({QStringLiteral("*.png")}).isEmpty()) {
        fmt::print(stderr, "no engine marks in {}\n", VELMOR_KIT_RESOURCES);
        return 1;
    }
    fmt::print("device {:02x}\n", fmt::join(made->deviceId, ""));
}
