#include "VelmorMac/Velmor/MacScreens.h"

#include "VelmorMac/Views/MacViewsModule.h"

namespace velmor {

// A screen is added here with one entry: the name of its route, the URL of its QML file, and a
// function that builds its presenter from the root view, which holds the screen's inputs and
// actions. The view gets the presenter as its required property `presenter`.
const MacScreenTable& macScreens() {
    static const MacScreenTable screens;
    return screens;
}

void useScreenModules(QQmlEngine& engine) {
    useMacViewsModule(engine);
}

} // namespace velmor
