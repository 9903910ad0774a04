#include "VelmorMac/Views/MacScreenHeight.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace velmor::MacScreenHeight {
namespace {

constexpr double heightWithoutScreen = 760;
constexpr double marginBelowScreen = 40;
constexpr double smallestMaximumHeight = 300;

} // namespace

std::optional<double> visibleHeight(const QScreen* screen) {
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry().height();
}

double maximum(std::optional<double> screenVisibleHeight) {
    if (!screenVisibleHeight || !std::isfinite(*screenVisibleHeight))
        return heightWithoutScreen;
    return std::max(*screenVisibleHeight - marginBelowScreen, smallestMaximumHeight);
}

Maximum::Maximum(VisibleHeight visibleHeight, std::function<void()> changed) {
    value_.setBinding([visibleHeight = std::move(visibleHeight)] {
        return maximum(visibleHeight ? visibleHeight() : std::nullopt);
    });
    notifier_ = value_.addNotifier(std::move(changed));
}

} // namespace velmor::MacScreenHeight
