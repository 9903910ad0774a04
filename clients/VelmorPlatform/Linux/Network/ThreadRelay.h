#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace velmor {

/// Brings work from other threads to the main thread, until it is closed. Work arrives inside the
/// delivery of a Qt event, so it should only queue what it brings, not destroy its receiver.
class ThreadRelay {
public:
    /// Call it on the main thread.
    ThreadRelay() : context_(std::make_unique<QObject>()) {}

    /// Any thread. Does nothing once closed.
    void post(std::function<void()> work) {
        const std::lock_guard lock(mutex_);
        if (context_)
            QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
    }

    /// Main thread. Work that waits is dropped, and none arrives afterwards.
    void close() {
        std::unique_ptr<QObject> context;
        const std::lock_guard lock(mutex_);
        context = std::move(context_);
    }

private:
    std::mutex mutex_;
    std::unique_ptr<QObject> context_;
};

} // namespace velmor
