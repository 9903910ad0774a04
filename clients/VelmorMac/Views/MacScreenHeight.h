#pragma once

#include <QProperty>

#include <functional>
#include <optional>

class QScreen;

/// How tall a screen of the popover may grow. Every screen stops there and scrolls what lies
/// between its header and its actions, so that both stay in sight on a small or scaled screen.
namespace velmor::MacScreenHeight {

/// Reads the usable height of the screen that the popover shows on, or nothing without a screen.
/// It is read in a binding, so a height that is observable is followed as it changes.
using VisibleHeight = std::function<std::optional<double>()>;

/// The screen's height without the panels of the desktop, or nothing without a screen.
std::optional<double> visibleHeight(const QScreen* screen);

/// 40 points short of the screen's usable height, which leaves room for the popover's edge and the
/// gap to its icon, but never below 300; 760 without a screen.
double maximum(std::optional<double> screenVisibleHeight);

/// `maximum()` of the height that `visibleHeight` reads, followed as it changes; `changed` is
/// called after each change. Without a function to read, it is `maximum()` without a screen.
class Maximum {
public:
    Maximum(VisibleHeight visibleHeight, std::function<void()> changed);

    Maximum(const Maximum&) = delete;
    Maximum& operator=(const Maximum&) = delete;

    double value() const { return value_.value(); }

private:
    QProperty<double> value_;
    QPropertyNotifier notifier_;
};

} // namespace velmor::MacScreenHeight
