#pragma once

#include "VelmorPlatform/Scheduler.h"
#include "VelmorPlatform/SystemError.h"

#include <string_view>

namespace velmor {

/// Proves that the phone's owner is present, supplied by the application that embeds the library.
/// Main thread only.
class ApprovalAuthenticating {
public:
    virtual ~ApprovalAuthenticating() = default;

    /// Asks the owner, showing `reason`. `done` gets true when the owner was authenticated, false
    /// when not, or an error; on the main thread. No time limits the wait.
    virtual void authenticate(std::string_view reason, Completion<SystemResult<bool>> done) = 0;
};

} // namespace velmor
