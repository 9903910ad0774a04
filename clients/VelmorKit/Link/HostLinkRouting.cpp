// Bytes of the LAN transports into their channels, and the sessions of the transports.

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"

#include <fmt/format.h>

namespace velmor {
namespace {

constexpr std::size_t receiveLimit = 65'536;

} // namespace

void HostLink::armReceive(const std::shared_ptr<Attempt>& attempt) {
    const TCPConnection* connection = attempt->connection.get();
    attempt->connection->receive(receiveLimit, guarded([this, key = attempt->key, connection](
                                                           TCPConnection::Received received) {
                                     handleReceive(std::move(received), key, connection);
                                 }));
}

void HostLink::handleReceive(TCPConnection::Received received, const std::string& key,
                             const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection)
        return;
    const std::shared_ptr<Attempt> attempt = entry->second;

    if (!received.data.empty()) {
        try {
            attempt->channel->receiveBytes(received.data);
        } catch (const CoreCallError& error) {
            LinkDiag::log(fmt::format("receive {}: {} bytes rejected: {}", key,
                                      received.data.size(), error.errorDescription()));
            return winner_.discard(attempt);
        }
        pumpEvents(attempt);
        if (isCurrent(attempt))
            drainOutbound(attempt);
    }
    if (received.error || received.isComplete)
        return winner_.discard(attempt);
    if (isCurrent(attempt))
        armReceive(attempt);
}

void HostLink::pumpEvents(const std::shared_ptr<Attempt>& attempt) {
    pumpChannel(
        *attempt, [&] { return isCurrent(attempt); },
        [&](const Bytes& record, std::uint64_t transportId) {
            session_.route(record, transportId);
        },
        [&] {
            LinkDiag::log("established " + attempt->key);
            establish(attempt);
        },
        [&] {
            LinkDiag::log("closed " + attempt->key);
            winner_.discard(attempt);
        });
}

void HostLink::establish(const std::shared_ptr<Attempt>& attempt) {
    attempt->authenticated = true;
    VelmorTrace::mark("transport_connected", traceLabel());
    lastAuthenticatedEndpoint_ = attempt->connection->remoteEndpoint().value_or(attempt->endpoint);
    if (!session_.client())
        beginSession(attempt);
    else if (isRelayWinner() && commandTransport())
        winner_.scheduleLANPromotion(attempt);
    if (isCurrent(attempt))
        drainOutbound(attempt);
}

void HostLink::drainOutbound(const std::shared_ptr<Attempt>& attempt) {
    try {
        while (auto frame = attempt->channel->nextOutbound())
            attempt->connection->send(std::move(*frame));
    } catch (const CoreCallError&) {
        winner_.discard(attempt);
    }
}

bool HostLink::beginSession(const std::shared_ptr<Attempt>& attempt) {
    if (!isCurrent(attempt) || !attempt->authenticated || attempt->transportId)
        return false;
    const auto sender = lanSender(attempt);
    const auto closer = lanCloser(attempt);
    const std::uint64_t transportId = session_.mintTransportId();
    attempt->transportId = transportId;
    session_.join(transportId, sender, closer);
    return isCurrent(attempt) && session_.client();
}

SessionClient::SendFrame HostLink::lanSender(const std::shared_ptr<Attempt>& attempt) {
    return [link = weak_from_this(), weak = std::weak_ptr(attempt)](ByteSpan bytes) {
        const auto self = link.lock();
        const auto attempt = weak.lock();
        if (!self || !attempt || !self->isCurrent(attempt))
            return false;
        // A doubted winner writes nothing until it recovers or is dropped.
        if (self->winner_.isWinner(attempt->key) && self->winner_.isSuspect() &&
            !self->session_.isRegistering())
            return false;
        try {
            attempt->channel->send(RecordChannel::control, bytes);
        } catch (const CoreCallError&) {
            self->winner_.discard(attempt);
            return false;
        }
        self->drainOutbound(attempt);
        return self->isCurrent(attempt) && self->session_.client() != nullptr;
    };
}

SessionClient::Close HostLink::lanCloser(const std::shared_ptr<Attempt>& attempt) {
    return guarded([this, weak = std::weak_ptr(attempt)] {
        if (const auto alive = weak.lock(); alive && isCurrent(alive))
            winner_.discard(alive);
    });
}

} // namespace velmor
