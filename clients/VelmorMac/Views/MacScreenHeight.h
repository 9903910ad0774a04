#pragma once

#include <optional>

/// How tall a screen of the popover may grow. A screen whose rows come from the service, and so
/// have no fixed count, scrolls its rows beyond it and keeps its header and footer in sight.
namespace velmor::MacScreenHeight {

/// The main screen's height without the panels of the desktop, or nothing without a screen.
std::optional<double> mainScreenVisibleHeight();

/// 40 points short of the screen's usable height, which leaves room for the popover's edge and the
/// gap to its icon, but never below 300; 760 without a screen.
double maximum(std::optional<double> screenVisibleHeight);

} // namespace velmor::MacScreenHeight
