#pragma once

#include "wire/messages.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace velmor::core::wire {

/// The one version that we speak: our range begins and ends with it.
inline constexpr std::uint32_t PROTOCOL_VERSION = 10;

enum class AdvertisedRangeVerdict : std::uint8_t { Current, BelowSupported, AboveSupported };

enum class ProtocolCompatibilityKind : std::uint8_t {
    Unknown,
    Compatible,
    /// The right version, from a host that advertises no range.
    LegacyCompatible,
    DaemonTooOld,
    AppTooOld,
    Incompatible,
};

/// The phone's verdict on a host.
struct ProtocolCompatibility {
    ProtocolCompatibilityKind kind{};
    /// Always a named value; `Unspecified` stands for no reason.
    IncompatibleReason reason{};
    std::uint32_t peer_protocol_min = 0;
    std::uint32_t peer_protocol_max = 0;
    std::string peer_version;
    bool maintenance_update_supported = false;
    std::string maintenance_update_command;
};

/// Judges what a peer advertises. A range only has to be well formed and hold the version; the
/// version alone decides. Without a range (both ends 0), any version but ours is refused.
std::expected<AdvertisedRangeVerdict, IncompatibleReason>
classify_advertised_protocol_range(std::uint32_t version, std::uint32_t min, std::uint32_t max);

/// The host's side: the frame that refuses `hello`, or nothing if it is acceptable.
std::optional<Frame> validate_hello(std::uint64_t in_reply_to, const Hello& hello);

/// A frame with an `Error` of code `Incompatible` that carries our range.
Frame incompatible_error(std::uint64_t in_reply_to, IncompatibleReason reason, std::string message);

/// The phone's side. An error of code `Incompatible` decides; any other error plays no part.
ProtocolCompatibility handshake_compatibility(const std::optional<HelloAck>& hello_ack,
                                              const std::optional<Error>& error);

} // namespace velmor::core::wire
