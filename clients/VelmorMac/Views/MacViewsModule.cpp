#include "VelmorMac/Views/MacViewsModule.h"

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Common/AgentMarkImages.h"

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
    // The rows show each login's engine mark from the library's resources.
    useEngineMarks(engine);
}

} // namespace velmor
