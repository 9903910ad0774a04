#pragma once

#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <array>

namespace velmor {

/// Asks a service that is starting again and again, ever less often, until it answers.
class MacStartupBackoff {
public:
    /// Each counts from the end of the attempt before.
    static constexpr std::array<Duration, 5> startupBackoffDelays{1s, 2s, 4s, 8s, 15s};

    /// Reads the service's state, and says whether it answered.
    using Attempt = std::function<void(Completion<bool>)>;

    MacStartupBackoff(Scheduler& scheduler, Attempt attempt)
        : scheduler_(scheduler), attempt_(std::move(attempt)) {}

    /// The last attempt has failed too.
    std::function<void()> onTimedOut;

    bool isRunning() const { return isRunning_; }

    /// Stays true until the next start or `clearTimedOut()`.
    bool hasTimedOut() const { return hasTimedOut_; }
    void clearTimedOut() { hasTimedOut_ = false; }

    /// Replaces a back-off that is running.
    void start();
    void cancel();

private:
    void scheduleAttempt(std::size_t index);
    void attemptEnded(std::size_t index, bool answered);

    Scheduler& scheduler_;
    Attempt attempt_;
    bool isRunning_ = false;
    bool hasTimedOut_ = false;
    Task wait_;
    Lifetime run_;
};

} // namespace velmor
