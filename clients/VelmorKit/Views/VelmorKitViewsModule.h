#pragma once

#include "VelmorKit/Common/AgentMarkImages.h"

class QQmlEngine;

namespace velmor {

/// Lets the engine load the QML module `VelmorKitViews`, with the design module and the engine
/// marks that its chrome draws.
void useKitViewsModule(QQmlEngine& engine, const AgentMarkImages& images = agentMarkImages());

} // namespace velmor
