#pragma once

#include "VelmorCoreFFI/Records.h"

#include <optional>
#include <string>

namespace velmor {

/// A host without a picture is drawn by its kind.
enum class HostKind { laptop, desktop, server, unknown };

/// What a host told about its machine.
struct MachineFacts {
    std::string modelName;
    std::string modelIdentifier;
    std::string chip;
    std::string memory;
    HostKind kind = HostKind::unknown;
    /// Empty when the host offers no picture.
    Bytes imageSha256;

    static MachineFacts from(const Machine& machine);

    bool operator==(const MachineFacts&) const = default;
};

/// A host that this phone has paired with.
struct PairedHost {
    /// The compressed P-256 point by which the phone's models tell hosts apart.
    Bytes hostIdentityPublicKey;
    std::string hostFingerprint;
    /// This phone's own id at that host; it doesn't identify the host.
    Bytes deviceId;
    /// Empty until the host has introduced itself.
    std::string verifiedHostname;
    std::optional<std::string> nickname;
    std::optional<MachineFacts> machine;

    bool operator==(const PairedHost&) const = default;
};

} // namespace velmor
