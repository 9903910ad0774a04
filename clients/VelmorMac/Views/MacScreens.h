#pragma once

#include "VelmorMac/App/Shell/MacScreenTable.h"

namespace velmor {

/// The popover's screens, by route.
const MacScreenTable& macScreens();

/// The QML file of the popover's content.
inline constexpr std::string_view macRootView = "qrc:/VelmorMac/Views/MacRootView.qml";

} // namespace velmor
