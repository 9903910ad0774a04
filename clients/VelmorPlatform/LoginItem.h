#pragma once

#include "VelmorPlatform/SystemError.h"

namespace velmor {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

/// Something that the system runs for the user: an application at login, or a launch agent.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    /// Asks the system each time, since the user can change it there.
    virtual LoginItemStatus status() const = 0;

    /// Success may still leave the item waiting for the user's approval.
    virtual SystemResult<> register_() = 0;

    /// Succeeds for an item that isn't registered.
    virtual SystemResult<> unregister() = 0;
};

} // namespace velmor
