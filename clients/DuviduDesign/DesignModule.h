#pragma once

class QQmlEngine;

namespace velmor {

/// Chooses the software scene graph, before the application object exists. Paths, corners and
/// rings are painted by QPainter items, so nothing needs a GPU, and a picture taken off screen
/// matches the screen.
void useSoftwareSceneGraph();

/// Lets `engine` import DuviduDesign. Its fonts come from the system's Inter and JetBrains Mono.
/// Its controls tell assistive technologies when they are disabled.
void useDesignModule(QQmlEngine& engine);

} // namespace velmor
