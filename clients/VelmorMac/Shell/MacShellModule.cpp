#include "VelmorMac/Shell/MacShellModule.h"

#include "DuviduDesign/DesignModule.h"

#include <mutex>

void qml_register_types_VelmorMac_Shell();

namespace velmor {

void useShellModule(QQmlEngine& engine) {
    static std::once_flag registered;
    std::call_once(registered, [] { qml_register_types_VelmorMac_Shell(); });
    useDesignModule(engine);
}

} // namespace velmor
