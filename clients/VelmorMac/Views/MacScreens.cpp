#include "VelmorMac/Views/MacScreens.h"

namespace velmor {

// A screen is added with one entry: the route's name, its QML file (listed in CMakeLists.txt too)
// and a function that builds its presenter from the root view, which gives the screen's inputs
// and actions. The view gets the presenter as its required property `presenter`.
const MacScreenTable& macScreens() {
    static const MacScreenTable screens;
    return screens;
}

} // namespace velmor
