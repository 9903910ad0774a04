#pragma once

#include "VelmorKit/Common/PairedHost.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor {

/// The paired hosts' fingerprints and verified names, in a file of the notification group's
/// folder, so that the notification service can name the host of a push without the paired-host
/// store. Without a folder it writes nothing and knows nothing. Main thread only.
class PairedHostnameProjection {
public:
    static constexpr std::string_view fileName = "paired-hostnames.json";

    /// "group.", the reverse-DNS prefix, ".notifications".
    static std::string appGroupIdentifier();

    /// The folder shared by the application and its notification service: the group's folder
    /// among the user's data folders, or nothing when the group is not this application's.
    static std::optional<std::string> appGroupContainer(std::string_view groupIdentifier);

    /// The projection of the application's own group.
    static PairedHostnameProjection appGroup();

    /// A host name that may be shown: present, not empty, at most 255 bytes of UTF-8, without
    /// control characters.
    static bool displayable(const std::optional<std::string>& hostname);

    struct Paired {
        /// None when the stored name is empty.
        std::optional<std::string> verifiedHostname;
        bool operator==(const Paired&) const = default;
    };
    struct NotPaired {
        bool operator==(const NotPaired&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    using Pairing = std::variant<Paired, NotPaired, Unknown>;

    explicit PairedHostnameProjection(std::optional<std::string> containerPath);

    const std::optional<std::string>& filePath() const { return filePath_; }

    /// Rewrites the file from the list, in its order. Succeeds without a folder.
    SystemResult<> republish(const std::vector<PairedHost>& hosts) const;

    /// Removes the file; false only when a file that is there could not be removed.
    bool invalidate() const;

    /// Reads the file anew. Never writes, and turns every failure into `Unknown`.
    Pairing pairing(std::string_view hostId) const;

private:
    std::optional<std::string> filePath_;
};

} // namespace velmor
