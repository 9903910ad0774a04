#pragma once

#include <string_view>

/// Whether the application lies where a launch agent can rely on finding it.
namespace velmor::MacBundleLocation {

constexpr bool isInApplicationsFolder(std::string_view bundlePath) {
    return bundlePath.starts_with("/Applications/") ||
           bundlePath.starts_with("/System/Applications/");
}

/// Whether it is the randomised, read-only copy from which a quarantined application is run.
constexpr bool isTranslocated(std::string_view bundlePath) {
    return bundlePath.contains("/AppTranslocation/");
}

constexpr bool isSupported(std::string_view bundlePath) {
    return isInApplicationsFolder(bundlePath) && !isTranslocated(bundlePath);
}

} // namespace velmor::MacBundleLocation
