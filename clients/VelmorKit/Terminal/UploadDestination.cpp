#include "VelmorKit/Terminal/UploadDestination.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace velmor::VelmorInbox {

namespace {

constexpr double unitFactor = 1024.0;
constexpr std::array<std::string_view, 4> units{"KB", "MB", "GB", "TB"};

/// To one decimal, halves away from zero: the value that "%.1f" will show, so that promotion
/// never leaves "1024.0 KB" on screen.
double roundedToTenths(double value) {
    return std::round(value * 10.0) / 10.0;
}

} // namespace

std::string path(std::string_view inboxRoot) {
    while (inboxRoot.size() >= 2 && inboxRoot.ends_with('/'))
        inboxRoot.remove_suffix(1);
    if (inboxRoot.empty() || inboxRoot == "/")
        return {};
    return std::string(inboxRoot) + '/';
}

std::string size(std::int64_t bytes) {
    const std::int64_t count = bytes < 0 ? 0 : bytes;
    double value = static_cast<double>(count);
    if (roundedToTenths(value) < unitFactor)
        return count == 1 ? "1 byte" : fmt::format("{} bytes", count);
    value /= unitFactor;
    std::size_t unit = 0;
    while (roundedToTenths(value) >= unitFactor && unit + 1 < units.size()) {
        value /= unitFactor;
        ++unit;
    }
    // fmt::format ignores the locale unless asked, so the decimal mark is always a point.
    return fmt::format("{:.1f} {}", value, units[unit]);
}

} // namespace velmor::VelmorInbox
