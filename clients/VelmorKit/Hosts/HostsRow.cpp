#include "VelmorKit/Hosts/HostsRow.h"

#include "VelmorKit/Common/AgeTexts.h"
#include "VelmorKit/Hosts/Wording.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor {

const std::vector<HostsAssurance> HostsAssurance::all = {
    {"checkmark.shield", "Verified hostname is never replaced",
     "never replaced where you decide something"},
    {"bell.slash", "No push credentials on hosts", "APNs lives in the Worker only"},
    {"lock", "Relay forwards ciphertext only", "E2E between phone and velmord"},
};

std::optional<std::string> HostsRow::title() const {
    if (!isVerified())
        return std::nullopt;
    return nickname && !nickname->empty() ? *nickname : verifiedHostname;
}

std::string HostsRow::displayName() const {
    return title().value_or(hostFingerprint);
}

std::string HostsRow::monoLine() const {
    if (!isVerified())
        return hostFingerprint;
    if (operatingSystem.empty())
        return verifiedHostname;
    return Text::isolated(verifiedHostname) + " · " + Text::isolated(operatingSystem);
}

std::optional<std::string> HostsRow::offlineBadge(Date now) const {
    if (!offlineSince)
        return std::nullopt;
    return "host offline · " + OperationalElapsedFormatter::string(*offlineSince, now);
}

std::optional<std::string_view> HostsRow::offlineCopy() const {
    return isOffline() && snapshot ? std::optional(offlineNotice) : std::nullopt;
}

std::vector<HostsChip> HostsRow::chips() const {
    if (!snapshot)
        return {};
    std::vector<HostsChip> chips{
        {"bubble.left", HostsWording::counted(snapshot->sessionCount, "session")},
        {"folder", HostsWording::counted(snapshot->workspaceCount, "workspace")}};
    if (snapshot->duvidudVersion && !snapshot->duvidudVersion->empty())
        chips.push_back({"cube", "duvidud " + *snapshot->duvidudVersion});
    return chips;
}

std::string_view HostsRow::tileGlyph() const {
    return tileGlyph(machine ? std::optional(machine->kind) : std::nullopt);
}

std::string_view HostsRow::tileGlyph(std::optional<HostKind> kind) {
    if (kind == HostKind::laptop)
        return "laptopcomputer";
    if (kind == HostKind::server)
        return "server.rack";
    return "desktopcomputer";
}

} // namespace velmor
