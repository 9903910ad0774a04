#pragma once

#include "VelmorCoreFFI/Records.h"

#include <string>

namespace velmor {

/// One paired phone, as the menu shows it.
struct MacPairedDevice {
    /// What a phone without a label is called.
    static constexpr std::string_view defaultName = "iPhone";

    std::string deviceId;
    std::string fingerprint;
    bool connected = false;
    LocalRoute route{};
    std::string label;

    bool operator==(const MacPairedDevice&) const = default;

    /// The first twelve characters.
    std::string fingerprintPrefix() const;

    /// The first and last four characters around an ellipsis, or all of a short fingerprint.
    std::string fingerprintHeadTail() const;

    std::string displayName() const;

    /// The name with the fingerprint's prefix, which tells two phones of one name apart. The phone
    /// chose its name, so the name is isolated from the words around it (`Text::isolated`).
    std::string revokeName() const;
};

} // namespace velmor
