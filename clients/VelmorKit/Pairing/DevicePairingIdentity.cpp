#include "VelmorKit/Pairing/DevicePairingIdentity.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Random.h"

namespace velmor::DevicePairingIdentity {

SystemResult<Loaded> loadOrCreate(const std::string& directory) {
    if (auto made = Files::createFolders(directory); !made)
        return std::unexpected(SystemError::posix(made.error()));
    DeviceIdentity identity =
        DeviceIdentity::loadOrGenerate(Files::join(directory, identityFileName));

    const std::string idPath = Files::join(directory, deviceIdFileName);
    if (const auto stored = Files::read(idPath, deviceIdLength);
        stored && stored->size() == deviceIdLength)
        return Loaded{std::move(identity), toBytes(*stored)};

    Bytes deviceId = randomBytes(deviceIdLength);
    if (auto written = Files::writeAtomically(idPath, textOf(deviceId)); !written)
        return std::unexpected(SystemError::posix(written.error()));
    return Loaded{std::move(identity), std::move(deviceId)};
}

} // namespace velmor::DevicePairingIdentity
