#pragma once

#include "VelmorKit/Mac/Local/MacPairModel.h"

namespace velmor {

/// Starts a pairing and follows it while the pairing screen shows. Unlike the model's own poll, it
/// moves the screen's clock on and expires the offer.
class MacPairingPoll {
public:
    MacPairingPoll(Scheduler& scheduler, MacPairModel& pair, Duration interval)
        : scheduler_(scheduler), pair_(pair), interval_(interval) {}

    /// The time after each read of the offer.
    std::function<void(Date)> onTick;

    /// Replaces a poll that is running. It ends by itself when the offer is no longer live.
    void start();
    void stop();

private:
    void continueIfLive();
    void tick();

    Scheduler& scheduler_;
    MacPairModel& pair_;
    Duration interval_;
    Task wait_;
    Lifetime run_;
};

} // namespace velmor
