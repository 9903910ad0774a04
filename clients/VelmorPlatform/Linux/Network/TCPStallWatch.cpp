#include "VelmorPlatform/Linux/Network/TCPStallWatch.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace velmor {
namespace {

// The kernel's numbers for the states of a connection, which its header for TCP_INFO leaves out.
constexpr std::uint8_t established = 1;
constexpr std::uint8_t closeWait = 8;

/// The kernel's account of the socket, or nothing once it is no longer connected.
std::optional<TCPStallWatch::Look> lookAt(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    int queued = 0;
    // The queue first: when nothing waits in it, nothing is acknowledged after it, and the count
    // read next is the one that a later write starts from.
    if (::ioctl(socket, SIOCOUTQ, &queued) != 0 ||
        ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    // Past these the connection has ended, and the owner hears of it from the socket itself.
    if (info.tcpi_state != established && info.tcpi_state != closeWait)
        return std::nullopt;
    return TCPStallWatch::Look{
        .isOutstanding = queued > 0,
        .sinceAcknowledgement = std::chrono::milliseconds(info.tcpi_last_ack_recv),
        .acknowledged = info.tcpi_bytes_acked,
        .isBackingOff = info.tcpi_retransmits > 0 || info.tcpi_probes > 0 || info.tcpi_backoff > 0,
        .retransmissions = info.tcpi_retransmits,
        .untilRetransmission =
            std::max<Duration>(std::chrono::microseconds(info.tcpi_rto) -
                                   std::chrono::milliseconds(info.tcpi_last_data_sent),
                               Duration::zero()),
        .roundTrip = std::chrono::microseconds(info.tcpi_rtt)};
}

} // namespace

Duration TCPStallWatch::nextLookAfter(const Look& look) {
    // A timeout that is due already may have been put off by the kernel, which retransmits
    // later where it can't send at once: the usual interval then. A retransmission due a second
    // from now, as where the kernel waits at most that, is looked after however little later.
    if (!look.isBackingOff || look.untilRetransmission <= Duration::zero() ||
        look.untilRetransmission > lookInterval)
        return lookInterval;
    return look.untilRetransmission + look.roundTrip + answerAllowance;
}

void TCPStallWatch::Judge::wrote(Instant now) {
    if (!outstandingSince_)
        outstandingSince_ = now;
}

bool TCPStallWatch::Judge::judge(const Look& look, Instant now) {
    // The count rose since the last look, or with no count from before the write it may have.
    // Either way the progress came no later than the newest acknowledgement.
    const bool progressed = !acknowledged_ || look.acknowledged != *acknowledged_;
    acknowledged_ = look.acknowledged;
    if (!look.isOutstanding) {
        // Nothing can be acknowledged until something is written again, so the count holds.
        reset();
        acknowledged_ = look.acknowledged;
        return false;
    }
    if (!outstandingSince_)
        outstandingSince_ = now;
    if (progressed)
        progressAt_ = now - look.sinceAcknowledgement;
    if (stalledAt_) {
        // Progress after the stall began ends it.
        if (progressed) {
            stalledAt_.reset();
            outstandingSince_ = now;
        }
        return isStalled();
    }
    const Duration quiet = now - quietSince();
    if (look.isBackingOff && quiet >= stallAfter &&
        (look.retransmissions >= stallRetransmissions || quiet >= stallAfterAtLatest))
        stalledAt_ = now;
    return isStalled();
}

Instant TCPStallWatch::Judge::quietSince() const {
    return std::max(*outstandingSince_, progressAt_.value_or(*outstandingSince_));
}

std::optional<Duration> TCPStallWatch::Judge::untilQuietReachesABound(Instant now) const {
    if (!outstandingSince_ || stalledAt_)
        return std::nullopt;
    const Duration quiet = now - quietSince();
    for (const Duration bound : {stallAfter, stallAfterAtLatest}) {
        if (quiet < bound)
            return bound - quiet;
    }
    return std::nullopt;
}

void TCPStallWatch::watch(int socket) {
    socket_ = socket;
    judge_.wrote(scheduler_.now());
    if (!nextLook_.isPending())
        nextLook_ = scheduler_.after(lookInterval, [this] { look(); });
}

void TCPStallWatch::stop() {
    nextLook_.cancel();
    judge_.reset();
}

void TCPStallWatch::look() {
    const std::optional<Look> found = lookAt(socket_);
    if (!found)
        return judge_.reset();
    const bool wasStalled = judge_.isStalled();
    const bool isStalled = judge_.judge(*found, scheduler_.now());
    if (judge_.wantsAnotherLook()) {
        const Duration after =
            std::min(nextLookAfter(*found),
                     judge_.untilQuietReachesABound(scheduler_.now()).value_or(lookInterval));
        nextLook_ = scheduler_.after(after, [this] { look(); });
    }
    if (isStalled != wasStalled)
        onChange_(isStalled);
    if (!found->isOutstanding)
        onAcknowledged_();
}

} // namespace velmor
