#pragma once

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Scheduler.h"

#include <memory>

class QSocketNotifier;
class QThreadPool;

namespace velmor {

/// Runs work from Qt's event loop. With nothing scheduled it never wakes the process.
class EventLoopScheduler final : public Scheduler {
public:
    EventLoopScheduler();

    /// Waits for background work that has begun.
    ~EventLoopScheduler() override;

    Instant now() const override { return continuousNow(); }
    Date wallClock() const override { return std::chrono::system_clock::now(); }

private:
    void deadlineChanged() override;
    void runInBackground(Work work, std::function<void()> finished) override;

    // Qt's own timers stand still while the machine sleeps.
    FileDescriptor timer_;
    std::optional<Instant> armedFor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QThreadPool> threads_;
};

} // namespace velmor
