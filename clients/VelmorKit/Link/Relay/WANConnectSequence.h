#pragma once

#include "VelmorKit/Link/Relay/WANFailure.h"
#include "VelmorKit/Link/Relay/WANTrickle.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Network/Network.h"

namespace velmor {

class WANDirectSocket;
class WANSignalingSocket;

struct WANConnectRequest {
    std::string signalingURL;
    /// The host's identity key, 33 bytes.
    Bytes hostIdentity;
    /// This phone's id at that host, 16 bytes.
    Bytes deviceID;
    ICETransportPolicy iceTransportPolicy = ICETransportPolicy::all;
};

/// One relay connect: hello, ICE configuration, offer, answer, and the wait for the data channel,
/// all within 45 seconds. A connect that fails, or is destroyed first, leaves nothing open.
/// Main thread only.
class WANConnectSequence {
public:
    /// Gets a socket whose data channel is open. It may destroy the sequence.
    using Done = Completion<WANResult<std::shared_ptr<WANDirectSocket>>>;

    WANConnectSequence(Scheduler& scheduler, Network& network, WANConnectRequest request,
                       Done done);
    ~WANConnectSequence();

private:
    /// Makes a completion that goes on with `step`, or fails the connect.
    template <class... Value>
    auto then(void (WANConnectSequence::*step)(const Value&...));

    void openSignaling();
    void sendHello();
    void acceptConfiguration(const Bytes& message);
    void sendOffer(const std::string& sdp);
    void acceptCandidateOrAnswer(const Bytes& message);
    void addPendingCandidates();
    void succeed();
    void fail(WANFailure failure);
    void close();

    Scheduler& scheduler_;
    Network& network_;
    const WANConnectRequest request_;
    Done done_;
    const Instant deadline_;
    Task start_;
    Task watchdog_;
    std::shared_ptr<WANSignalingSocket> signaling_;
    std::shared_ptr<WANDirectSocket> transport_;
    WANTrickleBudget remoteBudget_;
    /// Remote candidates that came before the answer.
    std::deque<WANTrickleCandidate> pendingCandidates_;
    Lifetime lifetime_;
};

} // namespace velmor
