#include "VelmorMac/Views/MacScreenHeight.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace velmor::MacScreenHeight {
namespace {

constexpr double heightWithoutScreen = 760;
constexpr double marginBelowScreen = 40;
constexpr double smallestMaximumHeight = 300;

} // namespace

std::optional<double> mainScreenVisibleHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry().height();
}

double maximum(std::optional<double> screenVisibleHeight) {
    if (!screenVisibleHeight || !std::isfinite(*screenVisibleHeight))
        return heightWithoutScreen;
    return std::max(*screenVisibleHeight - marginBelowScreen, smallestMaximumHeight);
}

} // namespace velmor::MacScreenHeight
