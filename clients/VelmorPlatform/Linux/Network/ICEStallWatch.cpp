#include "VelmorPlatform/Linux/Network/ICEStallWatch.h"

#include <mutex>

namespace velmor {
namespace {

/// The streaming threads and the looks share one clock, whatever the scheduler counts in.
Instant steadyNow() {
    return Instant(std::chrono::steady_clock::now());
}

/// SCTP's common header, and each chunk's type, flags and length before its value.
constexpr std::size_t commonHeaderSize = 12;
constexpr std::size_t chunkHeaderSize = 4;

enum ChunkType : std::uint8_t {
    data = 0,
    selectiveAck = 3,
    heartbeatAck = 5,
    interleavedData = 64,
};

std::uint32_t bigEndian32(ByteSpan bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

} // namespace

bool ICEStallWatch::FarEndPackets::isAnswer(ByteSpan packet) {
    bool isAnswer = false;
    for (std::size_t at = commonHeaderSize; at + chunkHeaderSize <= packet.size();) {
        const std::uint8_t type = packet[at];
        const std::size_t length = std::size_t(packet[at + 2]) << 8 | packet[at + 3];
        if (length < chunkHeaderSize || length > packet.size() - at)
            break;
        if (type == selectiveAck || type == heartbeatAck) {
            isAnswer = true;
        } else if ((type == data || type == interleavedData) && length >= chunkHeaderSize + 4) {
            const std::uint32_t tsn = bigEndian32(packet.subspan(at + chunkHeaderSize, 4));
            // TSNs wrap around: one is newer when it lies less than half the space ahead.
            if (!newestTSN_ || std::int32_t(tsn - *newestTSN_) > 0) {
                newestTSN_ = tsn;
                isAnswer = true;
            }
        }
        at += (length + 3) & ~std::size_t(3);
    }
    return isAnswer;
}

void ICEStallWatch::Judge::wrote(Instant now) {
    if (isWatching_ && !unansweredSince_)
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
    FarEndPackets farEnd;
};

ICEStallWatch::ICEStallWatch(Scheduler& scheduler, std::function<void(bool stalled)> onChange)
    : scheduler_(scheduler), onChange_(std::move(onChange)),
      evidence_(std::make_shared<Evidence>()) {}

ICEStallWatch::~ICEStallWatch() = default;

void ICEStallWatch::watching(Evidence& evidence) {
    const std::lock_guard lock(evidence.mutex);
    evidence.judge.watch();
}

void ICEStallWatch::sent(Evidence& evidence) {
    const std::lock_guard lock(evidence.mutex);
    evidence.judge.sent();
}

void ICEStallWatch::received(Evidence& evidence, ByteSpan packet) {
    const Instant now = steadyNow();
    const std::lock_guard lock(evidence.mutex);
    if (evidence.farEnd.isAnswer(packet))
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
