#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <expected>
#include <string>

namespace velmor {

struct MacHooksRemovalError {
    std::string message;

    bool operator==(const MacHooksRemovalError&) const = default;
};

/// Takes the service's hooks out of the agents' settings. Main thread only.
class MacHooksRemover {
public:
    using Result = std::expected<void, MacHooksRemovalError>;

    virtual ~MacHooksRemover() = default;

    virtual void removeHooks(Completion<Result> done) = 0;
};

} // namespace velmor
