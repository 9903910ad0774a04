#pragma once

#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorKit/Common/Shared.h"
#include "VelmorPlatform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// A fact of a host's snapshot on its row, under a symbol.
struct HostsChip {
    std::string systemImage;
    std::string text;

    bool operator==(const HostsChip&) const = default;
};

/// One paired host as the host list shows it. `deviceId` is the host's identity key.
struct HostsRow {
    static constexpr std::string_view offlineNotice =
        "Showing last-good snapshot, read-only. Live actions stay off until a complete sweep "
        "confirms this host.";

    Bytes deviceId;
    std::string verifiedHostname;
    std::string hostFingerprint;
    std::optional<std::string> nickname;
    HostPresence presence = HostPresence::unknown;
    HostConnectionStatus connection;
    std::string operatingSystem;
    std::optional<HostSnapshotFacts> snapshot;
    std::optional<Date> offlineSince;
    std::optional<MachineFacts> machine;
    /// Read only for a host with machine facts; shared by every row and read that shows it.
    std::optional<Shared<Bytes>> picture;

    bool isVerified() const { return !verifiedHostname.empty(); }
    /// Absent until the host is verified; then its nickname, or else its verified name.
    std::optional<std::string> title() const;
    /// The title, or the fingerprint of a host that isn't verified.
    std::string displayName() const;
    /// "studio · macOS 15.2", or the fingerprint of a host that isn't verified.
    std::string monoLine() const;
    bool isOffline() const { return offlineSince.has_value(); }
    bool offersNickname() const { return isVerified() && !nickname; }
    /// "host offline · 2h 5m".
    std::optional<std::string> offlineBadge(Date now) const;
    std::optional<std::string_view> offlineCopy() const;
    /// Sessions, workspaces and the service's version, when there is a snapshot.
    std::vector<HostsChip> chips() const;
    std::string_view tileGlyph() const;

    static std::string_view tileGlyph(std::optional<HostKind> kind);

    bool operator==(const HostsRow&) const = default;
};

/// The promises that the host list makes, each under a symbol.
struct HostsAssurance {
    std::string_view systemImage;
    std::string_view title;
    std::string_view caption;

    static const std::vector<HostsAssurance> all;

    bool operator==(const HostsAssurance&) const = default;
};

} // namespace velmor
