#include "VelmorPlatform/Linux/Network/GstDataChannel.h"

#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Linux/Network/GObjectSignals.h"
#include "VelmorPlatform/Linux/Network/ICEStallWatch.h"
#include "VelmorPlatform/Linux/ThreadRelay.h"
#include "VelmorPlatform/Log.h"

#include <gst/webrtc/webrtc.h>

#include <atomic>

namespace velmor {
namespace {

constexpr Logger logger("network");

} // namespace

struct GstDataChannel::Shared {
    ThreadRelay relay;
    GstWebRTCDataChannel* channel = nullptr;
    GObjectSignals<Shared> signals;
    /// Messages on their way to the main thread.
    std::atomic<int> backlog = 0;
    std::atomic<bool> overflowed = false;
    GstDataChannel* owner = nullptr;

    static void readyStateChanged(GstWebRTCDataChannel* channel, GParamSpec*, gpointer data) {
        auto& shared = ownerOf<Shared>(data);
        int readyState = 0;
        g_object_get(channel, "ready-state", &readyState, nullptr);
        shared.relay.post([&shared, readyState] { shared.owner->stateChanged(readyState); });
    }

    ~Shared() { gst_object_unref(channel); }

    void bring(Message message) {
        if (overflowed)
            return;
        if (++backlog > largestBacklog) {
            overflowed = true;
            relay.post([this] { owner->overflow(); });
            return;
        }
        relay.post([this, message = std::move(message)]() mutable {
            owner->received(std::move(message));
        });
    }
};

GstDataChannel::GstDataChannel(Scheduler& scheduler, void* channel,
                               std::weak_ptr<ICEStallWatch> stallWatch)
    : shared_(std::make_shared<Shared>()), stallWatch_(std::move(stallWatch)), events_(scheduler) {
    shared_->owner = this;
    shared_->channel = GST_WEBRTC_DATA_CHANNEL(gst_object_ref(channel));
    shared_->signals.connect(channel, "notify::ready-state", G_CALLBACK(Shared::readyStateChanged),
                             shared_);
    shared_->signals.connect(channel, "on-message-data",
                             G_CALLBACK(+[](GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
                                 gsize size = 0;
                                 const auto* start = static_cast<const std::uint8_t*>(
                                     bytes ? g_bytes_get_data(bytes, &size) : nullptr);
                                 ownerOf<Shared>(data).bring({true, Bytes(start, start + size)});
                             }),
                             shared_);
    shared_->signals.connect(
        channel, "on-message-string",
        G_CALLBACK(+[](GstWebRTCDataChannel*, const gchar* text, gpointer data) {
            const std::string_view view = text ? text : "";
            ownerOf<Shared>(data).bring({false, toBytes(view)});
        }),
        shared_);
    // A state that was reached before the handler was connected.
    int readyState = 0;
    g_object_get(channel, "ready-state", &readyState, nullptr);
    stateChanged(readyState);
}

GstDataChannel::~GstDataChannel() {
    close();
}

std::uint64_t GstDataChannel::bufferedAmount() const {
    guint64 amount = 0;
    g_object_get(shared_->channel, "buffered-amount", &amount, nullptr);
    return amount;
}

bool GstDataChannel::send(ByteSpan bytes) {
    if (isClosed_ || state_ != State::open)
        return false;
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    const bool isSent = gst_webrtc_data_channel_send_data_full(shared_->channel, data, &error);
    g_bytes_unref(data);
    if (const auto watch = stallWatch_.lock(); watch && isSent)
        watch->wrote();
    if (error) {
        logger.error("data_channel_send_refused error={}", error->message);
        g_error_free(error);
    }
    return isSent;
}

void GstDataChannel::close() {
    if (isClosed_)
        return;
    shutDown();
    state_ = State::closed;
}

void GstDataChannel::shutDown() {
    isClosed_ = true;
    events_.clear();
    shared_->relay.close();
    shared_->signals.disconnectAll();
    gst_webrtc_data_channel_close(shared_->channel);
}

void GstDataChannel::overflow() {
    logger.error("data_channel_overflow backlog={}", shared_->backlog.load());
    shutDown();
    events_.post([this] {
        state_ = State::closed;
        notify(onState, State::closed);
    });
}

void GstDataChannel::stateChanged(int readyState) {
    // The state starts at 0, outside its enumeration, before the channel begins to connect.
    switch (readyState) {
    case 0:
    case GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING:
        return report(State::connecting);
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
        return report(State::open);
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
        return report(State::closing);
    default:
        return report(State::closed);
    }
}

void GstDataChannel::received(Message message) {
    events_.post([this, message = std::move(message)]() mutable {
        --shared_->backlog;
        notify(onMessage, std::move(message));
    });
}

void GstDataChannel::report(State state) {
    events_.post([this, state] {
        if (state == state_)
            return;
        state_ = state;
        notify(onState, state);
    });
}

} // namespace velmor
