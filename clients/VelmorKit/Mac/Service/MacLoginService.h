#pragma once

#include "VelmorPlatform/LoginItem.h"
#include "VelmorPlatform/Scheduler.h"

namespace velmor {

/// One login item or launch agent, with control over its process where it has one.
/// Main thread only.
class MacLoginService : public LoginItem {
public:
    /// How long the application waits for an unregistration to show: about a second.
    static constexpr int unregisterAttempts = 20;
    static constexpr Duration unregisterPollInterval = 50ms;

    virtual SystemResult<> stopRunning() { return {}; }
    virtual SystemResult<> ensureRunning() { return {}; }

    /// Reads the status up to `maxAttempts` times, pausing after each read that isn't
    /// `notRegistered`. It ends the same way whether or not the item went. `task` holds the wait.
    void waitUntilUnregistered(Scheduler& scheduler, Task& task, int maxAttempts,
                               Duration pollInterval, Completion<> done) const;
};

/// One of the system's items as it is: there is no process to stop or to start. Main thread only.
class MacSystemLoginService : public MacLoginService {
public:
    explicit MacSystemLoginService(LoginItem& item) : item_(item) {}

    LoginItemStatus status() const override { return item_.status(); }
    SystemResult<> register_() override { return item_.register_(); }
    SystemResult<> unregister() override { return item_.unregister(); }

private:
    LoginItem& item_;
};

} // namespace velmor
