#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <avahi-common/watch.h>

namespace velmor {

/// Lets Avahi's client run in Qt's event loop, with its timeouts on the scheduler.
class AvahiPoll {
public:
    explicit AvahiPoll(Scheduler& scheduler);
    AvahiPoll(const AvahiPoll&) = delete;
    AvahiPoll& operator=(const AvahiPoll&) = delete;

    const ::AvahiPoll* get() const { return &poll_; }

private:
    ::AvahiPoll poll_;
};

} // namespace velmor
