#pragma once

class QQmlEngine;

namespace velmor {

/// Registers the types of VelmorMacViews, the popover's screens and chrome, once per process.
void registerMacViews();

/// Lets `engine` import VelmorMacViews and DuviduDesign, which the screens are built from.
void useMacViewsModule(QQmlEngine& engine);

} // namespace velmor
