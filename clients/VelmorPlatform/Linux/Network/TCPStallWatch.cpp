#include "VelmorPlatform/Linux/Network/TCPStallWatch.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace velmor {
namespace {

/// The kernel's account of the socket, or nothing once it is no longer connected.
std::optional<TCPStallWatch::Look> lookAt(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    int queued = 0;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        ::ioctl(socket, SIOCOUTQ, &queued) != 0)
        return std::nullopt;
    // Past these the connection has ended, and the owner hears of it from the socket itself.
    if (info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_CLOSE_WAIT)
        return std::nullopt;
    return TCPStallWatch::Look{
        .isOutstanding = queued > 0,
        .sinceAcknowledgement = std::chrono::milliseconds(info.tcpi_last_ack_recv),
        .isBackingOff = info.tcpi_retransmits > 0 || info.tcpi_probes > 0 || info.tcpi_backoff > 0,
        .retransmissions = info.tcpi_retransmits};
}

} // namespace

void TCPStallWatch::Judge::wrote(Instant now) {
    if (!outstandingSince_)
        outstandingSince_ = now;
}

bool TCPStallWatch::Judge::judge(const Look& look, Instant now) {
    if (!look.isOutstanding) {
        reset();
        return false;
    }
    if (!outstandingSince_)
        outstandingSince_ = now;
    if (stalledAt_) {
        // An acknowledgement that came after the stall began ends it.
        if (look.sinceAcknowledgement < now - *stalledAt_) {
            stalledAt_.reset();
            outstandingSince_ = now;
        }
        return isStalled();
    }
    const Duration quiet = std::min(look.sinceAcknowledgement, now - *outstandingSince_);
    if (look.isBackingOff && quiet >= stallAfter &&
        (look.retransmissions >= stallRetransmissions || quiet >= stallAfterAtLatest))
        stalledAt_ = now;
    return isStalled();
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
    if (judge_.wantsAnotherLook())
        nextLook_ = scheduler_.after(lookInterval, [this] { look(); });
    if (isStalled != wasStalled)
        onChange_(isStalled);
    if (!found->isOutstanding)
        onAcknowledged_();
}

} // namespace velmor
