#include "VelmorMac/App/Coordinator/MacStartupBackoff.h"

namespace velmor {

void MacStartupBackoff::start() {
    cancel();
    isRunning_ = true;
    hasTimedOut_ = false;
    scheduleAttempt(0);
}

void MacStartupBackoff::cancel() {
    isRunning_ = false;
    wait_.cancel();
    run_.renew();
}

void MacStartupBackoff::scheduleAttempt(std::size_t index) {
    wait_ = scheduler_.after(startupBackoffDelays[index], [this, index] {
        attempt_(run_.guard([this, index](bool answered) { attemptEnded(index, answered); }));
    });
}

void MacStartupBackoff::attemptEnded(std::size_t index, bool answered) {
    if (!answered && index + 1 < startupBackoffDelays.size())
        return scheduleAttempt(index + 1);
    isRunning_ = false;
    if (!answered) {
        hasTimedOut_ = true;
        notify(onTimedOut);
    }
}

} // namespace velmor
