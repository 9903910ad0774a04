#pragma once

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Linux/ThreadRelay.h"
#include "VelmorPlatform/Scheduler.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;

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
    struct Job {
        Work work;
        std::function<void()> finished;
    };

    void deadlineChanged() override;
    void runInBackground(Work work, std::function<void()> finished) override;

    /// A worker's loop.
    void serve();
    std::optional<Job> nextJob();

    // Qt's own timers stand still while the machine sleeps.
    FileDescriptor timer_;
    std::optional<Instant> armedFor_;
    std::unique_ptr<QSocketNotifier> notifier_;

    // Background work goes to workers of our own and comes back through a relay, both under locks
    // that ThreadSanitizer can see. Workers never retire, so that none wakes an idle process.
    ThreadRelay results_;
    std::mutex mutex_;
    std::condition_variable jobWaits_;
    std::deque<Job> jobs_;
    std::size_t idleWorkers_ = 0;
    bool isStopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace velmor
