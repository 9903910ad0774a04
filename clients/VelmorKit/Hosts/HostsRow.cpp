#include "VelmorKit/Hosts/HostsRow.h"

namespace velmor {

std::optional<std::string> HostsRow::title() const {
    if (!isVerified())
        return std::nullopt;
    return nickname && !nickname->empty() ? *nickname : verifiedHostname;
}

std::string HostsRow::displayName() const {
    return title().value_or(hostFingerprint);
}

} // namespace velmor
