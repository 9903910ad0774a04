#include "VelmorCoreFFI/Runtime/Contract.h"

#include "VelmorCoreFFI/Runtime/FatalStop.h"
#include "velmor_core.h"

#include <algorithm>

namespace velmor {
namespace {

InitializationResult compareWithCore(const Contract& contract) {
    if (velmor_core_contract_version() != contract.version)
        return InitializationResult::contractVersionMismatch;
    const bool match = std::ranges::all_of(
        contract.checksums, [](const Checksum& each) { return each.read() == each.expected; });
    return match ? InitializationResult::ok : InitializationResult::checksumMismatch;
}

} // namespace

InitializationResult initializationResult() {
    static const InitializationResult result = compareWithCore(expectedContract());
    return result;
}

void requireMatchingCore() {
    switch (initializationResult()) {
    case InitializationResult::ok:
        return;
    case InitializationResult::contractVersionMismatch:
        fatalStop("The bindings' interface contract version does not match the core library's: "
                  "clean and rebuild the project");
    case InitializationResult::checksumMismatch:
        fatalStop("An interface checksum does not match the core library's: "
                  "clean and rebuild the project");
    }
}

} // namespace velmor
