#pragma once

#include "VelmorKit/Common/EngineMark.h"
#include "VelmorPlatform/Bundle.h"

#include <QImage>
#include <QVariantMap>

#include <map>
#include <optional>
#include <string_view>

class QQmlEngine;

namespace velmor {

using AgentMarkImages = std::map<AgentMarkAsset, QImage>;

/// The asset whose file has exactly that base name.
std::optional<AgentMarkAsset> agentMarkAsset(std::string_view rawValue);

/// The brand images that a bundle holds as PNG files, decoded. An image that is missing or
/// undecodable is left out.
AgentMarkImages loadAgentMarkImages(const Bundle& resources);

/// The images of the client library's resources, decoded once for the process. Drawing a mark
/// never touches the file system.
const AgentMarkImages& agentMarkImages();

/// Lets the engine's views draw the marks, from `images`, which must outlive the engine.
void useEngineMarks(QQmlEngine& engine, const AgentMarkImages& images = agentMarkImages());

/// What `EngineMarkIcon` and `EngineMarkView` take to draw a mark: its image's `source` (empty
/// without one, which draws the terminal symbol), its `color`, the `increasedContrastColor` that
/// replaces it while the desktop asks for high contrast, and its `accessibleName`.
QVariantMap engineMarkLook(EngineMark mark, const AgentMarkImages& images = agentMarkImages());

} // namespace velmor
