#pragma once

#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorPlatform/Time.h"

#include <optional>
#include <string>

namespace velmor {

/// One paired host as the host list shows it. `deviceId` is the host's identity key.
struct HostsRow {
    Bytes deviceId;
    std::string verifiedHostname;
    std::string hostFingerprint;
    std::optional<std::string> nickname;
    HostPresence presence = HostPresence::unknown;
    HostConnectionStatus connection;
    std::string operatingSystem;
    std::optional<Date> offlineSince;
    std::optional<MachineFacts> machine;
    std::optional<Bytes> picture;

    bool isVerified() const { return !verifiedHostname.empty(); }

    /// Absent until the host is verified; then its nickname, or else its verified name.
    std::optional<std::string> title() const;
    /// The title, or the fingerprint of a host that isn't verified.
    std::string displayName() const;

    bool operator==(const HostsRow&) const = default;
};

} // namespace velmor
