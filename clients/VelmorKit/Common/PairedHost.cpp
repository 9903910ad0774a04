#include "VelmorKit/Common/PairedHost.h"

#include <utility>

namespace velmor {
namespace {

HostKind hostKind(MachineKind kind) {
    switch (kind) {
    case MachineKind::unspecified:
        return HostKind::unknown;
    case MachineKind::laptop:
        return HostKind::laptop;
    case MachineKind::desktop:
        return HostKind::desktop;
    case MachineKind::server:
        return HostKind::server;
    }
    std::unreachable();
}

} // namespace

MachineFacts MachineFacts::from(const Machine& machine) {
    return {.modelName = machine.modelName,
            .modelIdentifier = machine.modelIdentifier,
            .chip = machine.chip,
            .memory = machine.memory,
            .kind = hostKind(machine.kind),
            .imageSha256 = machine.imageSha256};
}

} // namespace velmor
