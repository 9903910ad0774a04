#pragma once

#include "VelmorPlatform/PropertyList.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmor {

/// An application's folder (`Name.app`, with `Contents` inside), or a plain folder of resources.
class Bundle {
public:
    /// Reads the bundle's Info.plist, if it has one.
    explicit Bundle(std::string path);

    /// The bundle whose `Contents/MacOS` holds the executable; otherwise the executable's folder.
    static Bundle containing(const std::string& executable);

    /// The bundle of the running executable. Needs the application object.
    static const Bundle& main();

    /// The client library's resources, looked for once. Their absence is logged.
    static const std::optional<Bundle>& module();

    const std::string& path() const { return path_; }

    /// The path below the root folder, which is "/" unless VELMOR_ROOT names another. It decides
    /// whether the application counts as installed. Empty for a bundle outside the root.
    std::string location() const;

    std::optional<std::string> infoString(std::string_view key) const { return info_.string(key); }
    std::optional<std::string> identifier() const { return infoString("CFBundleIdentifier"); }
    std::optional<std::string> executablePath() const;

    /// Nothing when the bundle has no such file.
    std::optional<std::string> resourcePath(std::string_view name,
                                            std::string_view extension) const;

    /// The bundle `name`.bundle among this one's resources or, failing that, directly inside it.
    std::optional<Bundle> nestedBundle(std::string_view name) const;

private:
    std::string path_;
    std::string resources_;
    PropertyList info_;
};

} // namespace velmor
