#pragma once

#include "VelmorPlatform/FileDescriptor.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>

namespace velmor {

/// Brings work from other threads to the main thread, in order, until it is closed. The work waits
/// in a queue under a lock of our own, and the main thread is only woken, through a counter that
/// its event loop watches. Nothing passes through Qt's event queue, whose locks ThreadSanitizer
/// can't see. Work arrives inside the delivery of a Qt event, so it should only queue what it
/// brings, not destroy its receiver.
class ThreadRelay {
public:
    /// Call it on the main thread, and close it there unless it is destroyed there.
    ThreadRelay() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (!wake_)
            throw std::system_error(errno, std::generic_category(), "eventfd");
        notifier_ = std::make_unique<QSocketNotifier>(wake_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { deliver(); });
    }

    /// Any thread. Does nothing once closed.
    void post(std::function<void()> work) {
        const std::lock_guard lock(mutex_);
        if (isClosed_)
            return;
        waiting_.push_back(std::move(work));
        // The main thread takes all that waits when it wakes, so only the first needs to wake it.
        if (waiting_.size() == 1) {
            const std::uint64_t once = 1;
            std::ignore = ::write(wake_.get(), &once, sizeof once);
        }
    }

    /// Main thread. Work that waits is dropped, and none arrives afterwards. The relay may then be
    /// destroyed on any thread.
    void close() {
        notifier_.reset();
        std::deque<std::function<void()>> dropped;
        const std::lock_guard lock(mutex_);
        isClosed_ = true;
        dropped.swap(waiting_);
    }

private:
    void deliver() {
        std::uint64_t count = 0;
        std::ignore = ::read(wake_.get(), &count, sizeof count);
        std::deque<std::function<void()>> arrived;
        {
            const std::lock_guard lock(mutex_);
            arrived.swap(waiting_);
        }
        // Only the main thread closes the relay, so it reads the flag without the lock.
        for (auto& work : arrived) {
            if (isClosed_)
                return;
            work();
        }
    }

    FileDescriptor wake_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool isClosed_ = false;
};

} // namespace velmor
