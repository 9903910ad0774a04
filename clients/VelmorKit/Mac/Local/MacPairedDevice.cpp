#include "VelmorKit/Mac/Local/MacPairedDevice.h"

#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor {
namespace {

constexpr std::size_t prefixLength = 12;
constexpr std::size_t endLength = 4;

} // namespace

std::string MacPairedDevice::fingerprintPrefix() const {
    return std::string(Text::prefix(fingerprint, prefixLength));
}

std::string MacPairedDevice::fingerprintHeadTail() const {
    if (Text::prefix(fingerprint, 2 * endLength) == fingerprint)
        return fingerprint;
    return fmt::format("{}…{}", Text::prefix(fingerprint, endLength),
                       Text::suffix(fingerprint, endLength));
}

std::string MacPairedDevice::displayName() const {
    return label.empty() ? std::string(defaultName) : label;
}

std::string MacPairedDevice::revokeName() const {
    return fmt::format("{} · SHA256:{}…", Text::isolated(displayName()), fingerprintPrefix());
}

} // namespace velmor
