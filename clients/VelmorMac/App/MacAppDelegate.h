#pragma once

#include <functional>

namespace velmor {

class MacAppService;

/// What the application does when it has launched and when it is asked to quit.
class MacAppDelegate {
public:
    /// The application never delays or cancels its termination.
    enum class TerminateReply { terminateNow };

    explicit MacAppDelegate(std::function<void()> setDarkAppearance)
        : setDarkAppearance_(std::move(setDarkAppearance)) {}

    /// Set once, right after the object graph is built.
    MacAppService* appService = nullptr;

    void applicationDidFinishLaunching() { setDarkAppearance_(); }

    /// Signals the service to stop, without waiting for it. A failure is only logged.
    TerminateReply applicationShouldTerminate();

private:
    void stopDaemonBestEffort();

    std::function<void()> setDarkAppearance_;
    bool isStopping_ = false;
};

} // namespace velmor
