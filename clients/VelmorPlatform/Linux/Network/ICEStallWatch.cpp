#include "VelmorPlatform/Linux/Network/ICEStallWatch.h"

#include <mutex>

namespace velmor {
namespace {

/// The streaming threads and the looks share one clock, whatever the scheduler counts in.
Instant steadyNow() {
    return Instant(std::chrono::steady_clock::now());
}

} // namespace

void ICEStallWatch::Judge::wrote(Instant now) {
    if (!unansweredSince_)
        unansweredSince_ = now;
}

void ICEStallWatch::Judge::heard(Instant now) {
    heardAt_ = now;
    unansweredSince_.reset();
    sentSinceHeard_ = 0;
}

bool ICEStallWatch::Judge::judge(Instant now) {
    if (stalledAt_) {
        if (heardAt_ && *heardAt_ >= *stalledAt_)
            stalledAt_.reset();
        return isStalled();
    }
    if (!unansweredSince_)
        return false;
    const Duration quiet = now - *unansweredSince_;
    if ((quiet >= stallAfter && sentSinceHeard_ >= stallPackets) || quiet >= stallAfterAtLatest)
        stalledAt_ = now;
    return isStalled();
}

class ICEStallWatch::Evidence {
public:
    std::mutex mutex;
    Judge judge;
};

ICEStallWatch::ICEStallWatch(Scheduler& scheduler, std::function<void(bool stalled)> onChange)
    : scheduler_(scheduler), onChange_(std::move(onChange)),
      evidence_(std::make_shared<Evidence>()) {}

ICEStallWatch::~ICEStallWatch() = default;

void ICEStallWatch::sent(Evidence& evidence) {
    const std::lock_guard lock(evidence.mutex);
    evidence.judge.sent();
}

void ICEStallWatch::heard(Evidence& evidence) {
    const Instant now = steadyNow();
    const std::lock_guard lock(evidence.mutex);
    evidence.judge.heard(now);
}

void ICEStallWatch::wrote() {
    if (isStopped_)
        return;
    {
        const std::lock_guard lock(evidence_->mutex);
        evidence_->judge.wrote(steadyNow());
    }
    if (!nextLook_.isPending())
        nextLook_ = scheduler_.after(lookInterval, [this] { look(); });
}

void ICEStallWatch::stop() {
    isStopped_ = true;
    nextLook_.cancel();
}

void ICEStallWatch::look() {
    bool isStalled = false;
    bool wantsAnotherLook = false;
    {
        const std::lock_guard lock(evidence_->mutex);
        isStalled = evidence_->judge.judge(steadyNow());
        wantsAnotherLook = evidence_->judge.wantsAnotherLook();
    }
    if (wantsAnotherLook) {
        nextLook_ =
            scheduler_.after(isStalled ? stalledLookInterval : lookInterval, [this] { look(); });
    }
    if (std::exchange(isStalled_, isStalled) != isStalled)
        onChange_(isStalled);
}

} // namespace velmor
