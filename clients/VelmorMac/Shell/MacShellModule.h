#pragma once

#include <string_view>

class QQmlEngine;

namespace velmor {

/// The QML file of the popover's content, in the module VelmorMac.Shell.
inline constexpr std::string_view macRootView = "qrc:/qt/qml/VelmorMac/Shell/MacRootView.qml";

/// The QML file of a message's own window, in the module VelmorMac.Shell.
inline constexpr std::string_view macNoticeView = "qrc:/qt/qml/VelmorMac/Shell/MacNoticeView.qml";

/// Lets `engine` import VelmorMac.Shell, and the design system that it builds on.
void useShellModule(QQmlEngine& engine);

} // namespace velmor
