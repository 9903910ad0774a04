#pragma once

#include "VelmorKit/Common/VelmorAssurance.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

/// The texts of the host set-up screen: how to install the service on a Mac or a Linux host and
/// how to start pairing from it, and what the screen says for every platform.
struct SetUpHostModel {
    /// Not `linux`, which the GNU dialects of C++ define as a macro.
    enum class Platform { mac, linuxHost };
    static constexpr std::array allPlatforms{Platform::mac, Platform::linuxHost};

    Platform platform = Platform::mac;

    std::string_view title() const;
    /// On a Mac, the download page as host and path; on Linux, the install one-liner.
    std::string installCommand() const;
    std::string_view installCaption() const;
    /// On a Mac, an action to take in the app; on Linux, a command to type.
    std::string_view pairCommand() const;
    std::string_view pairCaption() const;

    static constexpr std::string_view caption = "install velmord then pair";
    static constexpr std::string_view scanTitle = "Scan the code";
    static constexpr int stepNumber = 1;
    /// What holds on every host, whatever its platform.
    static const std::vector<VelmorAssurance>& alwaysTrue();

    bool operator==(const SetUpHostModel&) const = default;
};

/// "mac" or "linux": the platform's id.
std::string_view rawValue(SetUpHostModel::Platform platform);
/// "Mac" or "Linux".
std::string_view label(SetUpHostModel::Platform platform);
/// Exactly one of the raw values; a label or any other text is none.
std::optional<SetUpHostModel::Platform> setUpHostPlatform(std::string_view rawValue);

} // namespace velmor
