#pragma once

#include <optional>

/// How tall a screen of the popover may grow. Every screen stops there and scrolls what lies
/// between its header and its actions, so that both stay in sight on a small or scaled screen.
namespace velmor::MacScreenHeight {

/// The main screen's height without the panels of the desktop, or nothing without a screen.
std::optional<double> mainScreenVisibleHeight();

/// 40 points short of the screen's usable height, which leaves room for the popover's edge and the
/// gap to its icon, but never below 300; 760 without a screen.
double maximum(std::optional<double> screenVisibleHeight);

} // namespace velmor::MacScreenHeight
