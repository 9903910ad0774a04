#include "VelmorKit/Views/VelmorKitViewsModule.h"

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Common/AgentMarkImages.h"

#include <mutex>

void qml_register_types_VelmorKitViews();

namespace velmor {

void useKitViewsModule(QQmlEngine& engine, const AgentMarkImages& images) {
    static std::once_flag registered;
    std::call_once(registered, [] { qml_register_types_VelmorKitViews(); });
    useDesignModule(engine);
    useEngineMarks(engine, images);
}

} // namespace velmor
