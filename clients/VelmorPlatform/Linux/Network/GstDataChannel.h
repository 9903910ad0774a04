#pragma once

#include "VelmorPlatform/Linux/Network/LaterEvents.h"
#include "VelmorPlatform/Network/DataChannel.h"

#include <memory>

namespace velmor {

class ICEStallWatch;

/// A data channel of webrtcbin. Its messages come from GStreamer's threads to the main thread.
class GstDataChannel final : public DataChannel {
public:
    /// Messages that may wait for the main thread. One more closes the channel.
    static constexpr int largestBacklog = 256;

    struct Shared;

    /// Takes a reference to `channel`, a GstWebRTCDataChannel. Each message that it hands over is
    /// told to `stallWatch` while that lives.
    GstDataChannel(Scheduler& scheduler, void* channel, std::weak_ptr<ICEStallWatch> stallWatch);
    ~GstDataChannel() override;

    State state() const override { return state_; }
    std::uint64_t bufferedAmount() const override;
    bool send(ByteSpan bytes) override;
    void close() override;

private:
    void stateChanged(int readyState);
    void received(Message message);
    void report(State state);
    void shutDown();
    /// The main thread fell too far behind: the channel closes, and says so.
    void overflow();

    std::shared_ptr<Shared> shared_;
    std::weak_ptr<ICEStallWatch> stallWatch_;
    State state_ = State::connecting;
    bool isClosed_ = false;
    LaterEvents events_;
};

} // namespace velmor
