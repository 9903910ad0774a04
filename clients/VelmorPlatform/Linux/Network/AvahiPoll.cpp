#include "VelmorPlatform/Linux/Network/AvahiPoll.h"

#include <QSocketNotifier>

#include <avahi-common/timeval.h>

#include <memory>

// Avahi names these types in its interface, and defines them here.
struct AvahiWatch {
    velmor::Scheduler* scheduler;
    int descriptor;
    AvahiWatchEvent events;
    AvahiWatchEvent happened;
    AvahiWatchCallback callback;
    void* context;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
};

struct AvahiTimeout {
    velmor::Scheduler* scheduler;
    AvahiTimeoutCallback callback;
    void* context;
    velmor::Task task;
};

namespace velmor {
namespace {

/// Avahi may free the watch from its callback, so a notifier is never destroyed inside its own
/// signal: it is disabled there and deleted later.
void release(std::unique_ptr<QSocketNotifier>& notifier) {
    if (notifier) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
}

void arm(AvahiWatch* watch, std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type,
         AvahiWatchEvent event) {
    if (!(watch->events & event))
        return release(notifier);
    if (!notifier) {
        notifier = std::make_unique<QSocketNotifier>(watch->descriptor, type);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [watch, event] {
            watch->happened = event;
            // This may free the watch.
            watch->callback(watch, watch->descriptor, event, watch->context);
        });
    }
    notifier->setEnabled(true);
}

void updateWatch(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->events = events;
    arm(watch, watch->readable, QSocketNotifier::Read, AVAHI_WATCH_IN);
    arm(watch, watch->writable, QSocketNotifier::Write, AVAHI_WATCH_OUT);
}

AvahiWatch* newWatch(const ::AvahiPoll* poll, int descriptor, AvahiWatchEvent events,
                     AvahiWatchCallback callback, void* context) {
    auto* watch = new AvahiWatch{static_cast<Scheduler*>(poll->userdata),
                                 descriptor,
                                 AvahiWatchEvent(0),
                                 AvahiWatchEvent(0),
                                 callback,
                                 context};
    updateWatch(watch, events);
    return watch;
}

void freeWatch(AvahiWatch* watch) {
    release(watch->readable);
    release(watch->writable);
    delete watch;
}

void updateTimeout(AvahiTimeout* timeout, const timeval* due) {
    timeout->task.cancel();
    if (!due)
        return;
    // Avahi counts in the wall clock's microseconds.
    const Duration delay = std::chrono::microseconds(-avahi_age(due));
    timeout->task = timeout->scheduler->after(
        delay, [timeout] { timeout->callback(timeout, timeout->context); });
}

AvahiTimeout* newTimeout(const ::AvahiPoll* poll, const timeval* due, AvahiTimeoutCallback callback,
                         void* context) {
    auto* timeout = new AvahiTimeout{static_cast<Scheduler*>(poll->userdata), callback, context};
    updateTimeout(timeout, due);
    return timeout;
}

} // namespace

AvahiPoll::AvahiPoll(Scheduler& scheduler)
    : poll_{
          .userdata = &scheduler,
          .watch_new = newWatch,
          .watch_update = updateWatch,
          .watch_get_events = [](AvahiWatch* watch) { return watch->happened; },
          .watch_free = freeWatch,
          .timeout_new = newTimeout,
          .timeout_update = updateTimeout,
          .timeout_free = [](AvahiTimeout* timeout) { delete timeout; },
      } {}

} // namespace velmor
