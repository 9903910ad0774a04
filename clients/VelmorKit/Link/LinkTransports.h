#pragma once

#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "VelmorPlatform/Scheduler.h"

namespace velmor {

/// The phone's network path, as a host link sees it.
enum class LinkNetworkPath { unknown, local, offLAN, unavailable };

/// One LAN dial of a host link, with its own channel.
struct LANAttempt {
    /// The candidate key that it was dialled under.
    std::string key;
    NetworkEndpoint endpoint;
    std::unique_ptr<TCPConnection> connection;
    std::unique_ptr<DeviceChannelProtocol> channel;
    /// Set once a session is begun on it.
    std::optional<std::uint64_t> transportId;
    Instant startedAt;
    bool sawReady = false;
    /// When it first saw its ready state.
    Instant readyAt{};
    /// Its channel is established.
    bool authenticated = false;
    /// The peer has sent something.
    bool wasHeard = false;
    /// Runs while the attempt, which gave its slot up to a crowded address before it could say
    /// anything, is given a moment to be heard there.
    Task hearing;
};

/// The relay attempt of a host link, with its own channel.
struct RelayAttempt {
    /// "wan-" and a fresh UUID.
    std::string key;
    std::shared_ptr<WANDirectSocket> socket;
    std::unique_ptr<DeviceChannelProtocol> channel;
    std::optional<std::uint64_t> transportId;
    bool authenticated = false;
};

/// Hands a transport's channel events on while `isCurrent()` holds, up to a `closed` event: records
/// go to `route` once the transport has an id, and SAS words are ignored, since a reconnect channel
/// does not pair.
template <class Transport, class IsCurrent, class Route, class Established, class Closed>
void pumpChannel(Transport& transport, IsCurrent isCurrent, Route route, Established established,
                 Closed closed) {
    while (isCurrent()) {
        const auto event = transport.channel->nextEvent();
        if (!event)
            return;
        if (holds<DeviceChannelEvent::Closed>(*event))
            return closed();
        if (const auto* record = std::get_if<DeviceChannelEvent::Record>(&*event)) {
            if (transport.transportId)
                route(record->payload, *transport.transportId);
        } else if (holds<DeviceChannelEvent::Established>(*event)) {
            established();
        }
    }
}

} // namespace velmor
