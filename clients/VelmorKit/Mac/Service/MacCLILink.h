#pragma once

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Variant.h"

#include <optional>
#include <string>

namespace velmor {

struct MacCLILinkOutcomeCases {
    /// Something else holds the link's place, or the link could not be made.
    struct LeftUntouched {
        std::string path;
        /// A shell command line with which the user can clear the place.
        std::string removalCommand;
        bool operator==(const LeftUntouched&) const = default;
    };
    struct Repaired {
        bool operator==(const Repaired&) const = default;
    };
    struct AlreadyLinked {
        bool operator==(const AlreadyLinked&) const = default;
    };
};

struct MacCLILinkOutcome
    : Union<MacCLILinkOutcomeCases, MacCLILinkOutcomeCases::LeftUntouched,
            MacCLILinkOutcomeCases::Repaired, MacCLILinkOutcomeCases::AlreadyLinked> {
    using Union::Union;
};

/// The symbolic link ~/.local/bin/duvidud, which puts the bundled service on the user's path.
/// Main thread only.
class MacCLILink {
public:
    MacCLILink(std::string_view home, std::string executable);

    const std::string& path() const { return path_; }
    bool targetsExecutable() const { return destination() == executable_; }

    /// Makes a missing link, and replaces one into another application bundle. Anything else in
    /// its place belongs to someone else. The folders it makes are the user's alone.
    MacCLILinkOutcome repair() const;

    /// Removes the link only if it targets the executable.
    Files::Result<> remove() const;

private:
    bool createLink() const;
    bool replaceLink() const;

    /// Where the link points, as an absolute path; nothing when it is no symbolic link.
    std::optional<std::string> destination() const;

    std::string path_;
    std::string executable_;
};

} // namespace velmor
