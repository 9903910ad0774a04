#pragma once

#include "VelmorPlatform/Network/DataChannel.h"
#include "VelmorPlatform/Scheduler.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct ICEServer {
    /// As in "stun:host:3478" and "turn:host:3478?transport=udp". An implementation leaves out
    /// those that it can't use safely.
    std::vector<std::string> urls;
    std::string username;
    /// A secret: never logged.
    std::string credential;

    bool operator==(const ICEServer&) const = default;
};

enum class ICETransportPolicy { all, relay };

struct PeerConfiguration {
    std::vector<ICEServer> iceServers;
    ICETransportPolicy iceTransportPolicy = ICETransportPolicy::all;
};

struct ICECandidate {
    /// Starts with "candidate:", without the "a=" of an SDP attribute.
    std::string sdp;
    std::int32_t sdpMLineIndex = 0;
    std::optional<std::string> sdpMid;

    bool operator==(const ICECandidate&) const = default;
};

/// The offering side of a WebRTC connection that carries data channels only. It uses unified-plan
/// SDP, gathers candidates once and trickles them, and ignores channels that the far end opens. It
/// follows the rules stated in Network.h. An operation is begun only after the one before it has
/// completed; each completes once, unless the connection is closed first.
class PeerConnection {
public:
    enum class ICEState { new_, checking, connected, completed, failed, disconnected, closed };

    /// A failure is the implementation's own text.
    template <class T = void>
    using Result = std::expected<T, std::string>;

    virtual ~PeerConnection() = default;

    /// Called with each new state. `connected` or `completed` comes before a channel's `open`, and
    /// a peer that has stopped answering leads to `disconnected` or `failed`.
    std::function<void(ICEState)> onICEState;

    /// Called with each local candidate. Gathering begins when the local description is set.
    std::function<void(ICECandidate)> onCandidate;

    /// Called at most once, after the last candidate.
    std::function<void()> onGatheringComplete;

    /// Called at most once, with what is missing, when the connection can't watch whether its path
    /// carries packets: a path that stops is then told only as late as the ICE agent tells it.
    std::function<void(std::string_view missing)> onPathUnwatched;

    /// Call it before `createOffer`. Null when no channel can be made.
    virtual std::unique_ptr<DataChannel> createDataChannel(std::string_view label) = 0;

    /// Gives the SDP text of an offer.
    virtual void createOffer(Completion<Result<std::string>> done) = 0;

    virtual void setLocalDescription(std::string offer, Completion<Result<>> done) = 0;

    /// The SDP text of the local description as the connection holds it now; empty without one.
    virtual std::string localDescription() const = 0;

    /// The text comes from the far end and may be anything.
    virtual void setRemoteDescription(std::string answer, Completion<Result<>> done) = 0;

    /// Call it only once the remote description is set. The text comes from the far end.
    virtual void addCandidate(ICECandidate candidate, Completion<Result<>> done) = 0;

    /// Nothing is reported or completed afterwards, and a second call does nothing. What the
    /// channels took and the far end has yet to acknowledge goes no further, also while the
    /// connection's resources are still being given back: only what left before reaches the far
    /// end.
    virtual void close() = 0;

    /// Closes as `close` does, but what the channels took before still reaches the far end while
    /// the connection's resources are given back, as it would from a closing data channel.
    virtual void closeDelivering() = 0;
};

} // namespace velmor
