#pragma once

#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarIconView.h"

#include <QImage>

/// The menu-bar icon as the image that the menu bar shows.
namespace velmor::MacMenuBarStatusImage {

/// The image's pixels per point, whatever the display's.
inline constexpr int scale = 2;

/// The icon of these rings and this badge: 18 by 18 points at scale 2, in its own colours (not a
/// template for the menu bar to tint). It carries pixels only, so the tray shows the icon's
/// accessibility label itself.
QImage render(const std::vector<MacMenuBarIconModel::Ring>& rings,
              MacMenuBarIconModel::Badge badge);

} // namespace velmor::MacMenuBarStatusImage
