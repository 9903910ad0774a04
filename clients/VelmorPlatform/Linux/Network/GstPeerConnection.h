#pragma once

#include "VelmorPlatform/Linux/Network/LaterEvents.h"
#include "VelmorPlatform/Linux/ThreadRelay.h"
#include "VelmorPlatform/Network/PeerConnection.h"

namespace velmor {

class ICEStallWatch;

/// A peer connection over GStreamer's webrtcbin and libnice. webrtcbin calls back on threads of
/// its own; everything it reports is brought to the main thread, and its pipeline is taken down
/// on a thread of ours, never on one of its own.
class GstPeerConnection final : public PeerConnection {
public:
    /// Null when GStreamer lacks the elements that WebRTC needs.
    static std::unique_ptr<PeerConnection> make(Scheduler& scheduler,
                                                const PeerConfiguration& configuration);

    struct Shared;

    GstPeerConnection(Scheduler& scheduler, std::shared_ptr<Shared> shared);
    ~GstPeerConnection() override;

    std::unique_ptr<DataChannel> createDataChannel(std::string_view label) override;
    void createOffer(Completion<Result<std::string>> done) override;
    void setLocalDescription(std::string offer, Completion<Result<>> done) override;
    std::string localDescription() const override;
    void setRemoteDescription(std::string answer, Completion<Result<>> done) override;
    void addCandidate(ICECandidate candidate, Completion<Result<>> done) override;
    void close() override;
    void closeDelivering() override;

private:
    void setDescription(bool isLocal, std::string text, Completion<Result<>> done);
    void end(bool cutsOff);
    void transportStateChanged(ICEState state);
    void stallChanged(bool stalled);
    /// Reports the transport's state, or `disconnected` while its path is stalled.
    void reportState();
    void report(ICEState state);

    Scheduler& scheduler_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::string> mids_;
    /// Shared with the data channels, which may outlive the connection.
    std::shared_ptr<ICEStallWatch> stallWatch_;
    std::optional<ICEState> transportState_;
    std::optional<ICEState> reported_;
    bool isClosed_ = false;
    bool gatheringEnded_ = false;
    LaterEvents events_;
};

} // namespace velmor
