#include "VelmorPlatform/Linux/EventLoopScheduler.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace velmor {
namespace {

const std::size_t largestWorkerCount = std::max(1U, std::thread::hardware_concurrency());

} // namespace

EventLoopScheduler::EventLoopScheduler()
    : timer_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!timer_)
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    notifier_ = std::make_unique<QSocketNotifier>(timer_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { runDueWork(); });
}

EventLoopScheduler::~EventLoopScheduler() {
    // Work that hasn't begun is dropped here, on the main thread.
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(mutex_);
        isStopping_ = true;
        dropped.swap(jobs_);
    }
    jobWaits_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void EventLoopScheduler::deadlineChanged() {
    const std::optional<Instant> deadline = nextDeadline();
    if (deadline == armedFor_)
        return;
    armedFor_ = deadline;

    // Setting the timer also clears an expiry, so it never has to be read. Zero disarms it.
    const Duration sinceBoot = deadline.value_or(Instant()).time_since_epoch();
    const itimerspec setting{.it_value = {sinceBoot / 1s, (sinceBoot % 1s).count()}};
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &setting, nullptr);
}

void EventLoopScheduler::runInBackground(Work work, std::function<void()> finished) {
    const std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(work), std::move(finished)});
    if (jobs_.size() > idleWorkers_ && workers_.size() < largestWorkerCount)
        workers_.emplace_back([this] { serve(); });
    else
        jobWaits_.notify_one();
}

void EventLoopScheduler::serve() {
    // The work is destroyed on this thread, before the next is taken.
    while (std::optional<Job> job = nextJob()) {
        job->work();
        results_.post(std::move(job->finished));
    }
}

std::optional<EventLoopScheduler::Job> EventLoopScheduler::nextJob() {
    std::unique_lock lock(mutex_);
    ++idleWorkers_;
    jobWaits_.wait(lock, [this] { return isStopping_ || !jobs_.empty(); });
    --idleWorkers_;
    if (isStopping_)
        return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

} // namespace velmor
