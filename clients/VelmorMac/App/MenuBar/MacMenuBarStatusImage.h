#pragma once

#include "VelmorKit/Mac/Local/MacMenuBarIconModel.h"

#include <QImage>

/// The menu-bar icon: up to three concentric usage rings and a status dot, in the dark palette.
namespace velmor::MacMenuBarStatusImage {

/// The icon's side, in points.
inline constexpr int side = 18;

/// An image of 18 by 18 points at the given scale. Rings after the third are left out.
QImage render(const std::vector<MacMenuBarIconModel::Ring>& rings, MacMenuBarIconModel::Badge badge,
              double scale = 2);

/// What a screen reader says of the icon, such as "Velmor, 2 logins, needs setup".
std::string accessibilityLabel(std::size_t ringCount, MacMenuBarIconModel::Badge badge);

} // namespace velmor::MacMenuBarStatusImage
