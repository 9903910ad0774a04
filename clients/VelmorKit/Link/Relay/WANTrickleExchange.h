#pragma once

#include "VelmorKit/Link/Relay/WANSignalingSocket.h"
#include "VelmorKit/Link/Relay/WANTrickle.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Network/PeerConnection.h"

namespace velmor {

class WANDirectSocket;

/// Trickles the candidates of one relay transport both ways, before and after its channel opens.
///
/// The deadline, a refused candidate and any signaling failure all end the exchange. Once the data
/// channel is open that costs nothing; before, it fails the transport with `openingFailed`.
/// Main thread only.
class WANTrickleExchange {
public:
    WANTrickleExchange(Scheduler& scheduler, WANDirectSocket& transport)
        : scheduler_(scheduler), transport_(transport) {}

    /// Keeps the signaling socket until the deadline at the latest.
    void retainSignaling(std::shared_ptr<WANSignalingSocket> signaling, Instant deadline);

    /// Sends the local candidates gathered so far, and from then on each as it comes.
    void startCandidateWriter();

    /// Reads remote candidates up to their end marker, going on with what is left of `budget`.
    void startCandidateReader(WANTrickleBudget budget);

    void offerLocalCandidate(const ICECandidate& candidate);
    void endLocalCandidates() { offer({}); }

    /// Closes the signaling socket and ignores all further candidates.
    void finishSignaling();

private:
    void offer(WANTrickleCandidate candidate);
    void writeCandidates();
    void readCandidate();
    void end();

    Scheduler& scheduler_;
    WANDirectSocket& transport_;
    std::shared_ptr<WANSignalingSocket> signaling_;
    WANTrickleMailbox localCandidates_;
    WANTrickleBudget remoteBudget_;
    Task retention_;
    bool isWriting_ = false;
    bool signalingFinished_ = false;
    Lifetime lifetime_;
};

} // namespace velmor
