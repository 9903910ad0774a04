#pragma once

#include "support/Network/FarEnd.h"

#include "VelmorPlatform/Network/PeerConnection.h"

namespace velmor::testing {

class FakeDataChannel : public FarEnd<DataChannel> {
public:
    using FarEnd::FarEnd;
    static std::unique_ptr<DataChannel> makeObject(std::shared_ptr<FakeDataChannel> end);

    std::string label;
    std::vector<Bytes> sent;
    std::uint64_t bufferedAmount = 0;
    bool refusesMessages = false;

    void report(DataChannel::State state);
    void deliver(Bytes message, bool isBinary = true);

private:
    class Object;
    DataChannel::State state_ = DataChannel::State::connecting;
};

/// Its operations complete by themselves on the next turn.
class FakePeer : public FarEnd<PeerConnection> {
public:
    using FarEnd::FarEnd;
    static std::unique_ptr<PeerConnection> makeObject(std::shared_ptr<FakePeer> end);

    PeerConfiguration configuration;
    std::shared_ptr<FakeDataChannel> channel;
    /// One data channel, as WebRTC offers it.
    std::string offer = "v=0\r\n"
                        "a=group:BUNDLE application0\r\n"
                        "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                        "a=mid:application0\r\n";
    std::string remoteDescription;
    std::vector<ICECandidate> remoteCandidates;
    /// What the next operations but the making of an offer complete with.
    PeerConnection::Result<> outcome;
    /// The connection was closed with `closeDelivering`, not `close`.
    bool closedDelivering = false;

    void report(PeerConnection::ICEState state);
    /// Tells that the connection can't watch its path, for want of `missing`.
    void reportUnwatched(std::string missing);
    void gather(ICECandidate candidate);
    void finishGathering();

    /// Connects ICE and opens the data channel.
    void connect();

private:
    class Object;
};

} // namespace velmor::testing
