#include "VelmorMac/App/Coordinator/MacPairingPoll.h"

namespace velmor {

void MacPairingPoll::start() {
    stop();
    pair_.start(run_.guard([this] { continueIfLive(); }));
}

void MacPairingPoll::stop() {
    wait_.cancel();
    run_.renew();
}

void MacPairingPoll::continueIfLive() {
    if (pair_.isLive())
        wait_ = scheduler_.after(interval_,
                                 [this] { pair_.refreshOnce(run_.guard([this] { tick(); })); });
}

void MacPairingPoll::tick() {
    const Lifetime::Watch isCurrent = run_.watch();
    const Date now = scheduler_.wallClock();
    notify(onTick, now);
    if (isCurrent)
        pair_.expire(now);
    if (isCurrent)
        continueIfLive();
}

} // namespace velmor
