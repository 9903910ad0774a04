#pragma once

#include "VelmorMac/Shell/MacScreenTable.h"

class QQmlEngine;

namespace velmor {

/// The popover's screens, by route.
const MacScreenTable& macScreens();

/// Lets `engine` import the screens' modules.
void useScreenModules(QQmlEngine& engine);

} // namespace velmor
