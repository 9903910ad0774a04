#pragma once

#include "VelmorCoreFFI/DeviceIdentity.h"
#include "VelmorPlatform/SystemError.h"

#include <variant>

namespace velmor {

/// The phone's identity key and its 16-byte device id, which outlive the application, in a folder
/// that the application chooses: "device-identity" in the core's own format, and "device-id" as
/// 16 raw bytes. Whichever is missing is made anew; the two are independent.
namespace DevicePairingIdentity {

inline constexpr std::string_view identityFileName = "device-identity";
inline constexpr std::string_view deviceIdFileName = "device-id";
inline constexpr std::size_t deviceIdLength = 16;

struct Loaded {
    DeviceIdentity identity;
    Bytes deviceId;
};

/// A device id that can't be read or isn't 16 bytes long is replaced. Fails when the folder can't
/// be made, the core refuses the identity file (`CoreError<FfiError>`, thrown as the core throws)
/// or the new device id can't be written.
SystemResult<Loaded> loadOrCreate(const std::string& directory);

} // namespace DevicePairingIdentity

} // namespace velmor
