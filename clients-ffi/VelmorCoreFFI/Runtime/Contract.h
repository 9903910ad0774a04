#pragma once

#include <cstdint>
#include <span>

namespace velmor {

/// One operation's checksum: the export that reports it, and the value these bindings were made
/// for.
struct Checksum {
    std::uint16_t (*read)();
    std::uint16_t expected;
};

struct Contract {
    std::uint32_t version;
    std::span<const Checksum> checksums;
};

/// Generated from the same description as the wrappers.
Contract expectedContract();

enum class InitializationResult : std::uint8_t { ok, contractVersionMismatch, checksumMismatch };

/// Whether the loaded core is the one that these bindings were made for. The first call asks it.
InitializationResult initializationResult();

/// Stops the process unless it is.
void requireMatchingCore();

} // namespace velmor
