#include "VelmorMac/Views/MacViewsModule.h"

#include "DuviduDesign/DesignModule.h"

#include <mutex>

void qml_register_types_VelmorMacViews();

namespace velmor {

void registerMacViews() {
    static std::once_flag registered;
    std::call_once(registered, [] { qml_register_types_VelmorMacViews(); });
}

void useMacViewsModule(QQmlEngine& engine) {
    registerMacViews();
    useDesignModule(engine);
}

} // namespace velmor
