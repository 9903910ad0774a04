#include "DuviduDesign/DesignModule.h"

#include "DuviduDesign/ControlAccessibility.h"
#include "DuviduDesign/TypeSingleton.h"
#include "VelmorPlatform/Log.h"

#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickWindow>

#include <mutex>

void qml_register_types_DuviduDesign();

namespace velmor {

void useSoftwareSceneGraph() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void useDesignModule(QQmlEngine& engine) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        qml_register_types_DuviduDesign();
        useControlAccessibility();
        for (const char* family : {FontFamilyName::sans, FontFamilyName::mono})
            if (!QFontDatabase::hasFamily(QString::fromLatin1(family)))
                Logger("app").error("font_missing family={}", family);
    });
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace velmor
