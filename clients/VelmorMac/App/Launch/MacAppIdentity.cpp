#include "VelmorMac/App/Launch/MacAppIdentity.h"

#include "VelmorPlatform/Linux/CodeIdentity.h"

namespace velmor::MacAppIdentity {

std::string identity(const std::string& shortVersion,
                     const std::optional<std::string>& appExecutable,
                     const std::string& bundledDaemonExecutable) {
    std::string identity = shortVersion;
    const auto append = [&](const std::optional<std::string>& hash) {
        if (hash)
            identity += '+' + *hash;
    };
    if (appExecutable)
        append(cdHash(*appExecutable));
    append(cdHash(bundledDaemonExecutable));
    return identity;
}

std::optional<std::string> cdHash(const std::string& executable) {
    return CodeIdentity::hash(executable);
}

} // namespace velmor::MacAppIdentity
