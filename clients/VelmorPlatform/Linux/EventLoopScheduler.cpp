#include "VelmorPlatform/Linux/EventLoopScheduler.h"

#include <QSocketNotifier>
#include <QThreadPool>

#include <sys/timerfd.h>

#include <cerrno>
#include <system_error>

namespace velmor {

EventLoopScheduler::EventLoopScheduler()
    : timer_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)),
      threads_(std::make_unique<QThreadPool>()) {
    if (!timer_)
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    // A thread that retires after a while would wake an idle process.
    threads_->setExpiryTimeout(-1);
    notifier_ = std::make_unique<QSocketNotifier>(timer_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { runDueWork(); });
}

EventLoopScheduler::~EventLoopScheduler() {
    threads_->clear();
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
    threads_->start([mainThread = notifier_.get(), work = std::make_shared<Work>(std::move(work)),
                     finished = std::move(finished)] {
        (*work)();
        QMetaObject::invokeMethod(mainThread, finished, Qt::QueuedConnection);
    });
}

} // namespace velmor
