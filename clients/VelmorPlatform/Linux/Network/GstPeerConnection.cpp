#include "VelmorPlatform/Linux/Network/GstPeerConnection.h"

#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Linux/Network/GObjectSignals.h"
#include "VelmorPlatform/Linux/Network/GstDataChannel.h"
#include "VelmorPlatform/Linux/Network/ICEServerURLs.h"
#include "VelmorPlatform/Linux/Network/ICEStallWatch.h"
#include "VelmorPlatform/Linux/Network/PipelineTeardowns.h"
#include "VelmorPlatform/Log.h"

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#include <openssl/ssl.h>

#include <atomic>

namespace velmor {
namespace {

constexpr Logger logger("network");

using Result = PeerConnection::Result<>;

/// The text of an SDP attribute line, as webrtcbin wants it and as the far end sends it.
constexpr std::string_view candidatePrefix = "candidate:";

/// What a promise replied, in plain values: a description's text, or an error.
struct Reply {
    std::string sdp;
    std::optional<std::string> error;
};

Reply replyOf(GstPromise* promise, const char* field) {
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return {.error = "no answer from WebRTC"};
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (!reply)
        return {};
    if (gst_structure_has_field(reply, "error")) {
        GError* error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        Reply result{.error = error ? error->message : "refused by WebRTC"};
        g_clear_error(&error);
        return result;
    }
    if (!field)
        return {};
    GstWebRTCSessionDescription* description = nullptr;
    gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        return {.error = "WebRTC made no description"};
    gchar* text = gst_sdp_message_as_text(description->sdp);
    Reply result{.sdp = text};
    g_free(text);
    gst_webrtc_session_description_free(description);
    return result;
}

/// The "a=mid:" of each media section, in order.
std::vector<std::string> midsOf(std::string_view sdp) {
    std::vector<std::string> mids;
    for (std::size_t at = 0; at < sdp.size();) {
        std::size_t end = sdp.find('\n', at);
        if (end == std::string_view::npos)
            end = sdp.size();
        std::string_view line = sdp.substr(at, end - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with("m="))
            mids.emplace_back();
        else if (line.starts_with("a=mid:") && !mids.empty())
            mids.back() = line.substr(6);
        at = end + 1;
    }
    return mids;
}

std::optional<GstSDPMessage*> parseSDP(const std::string& text) {
    GstSDPMessage* message = nullptr;
    if (text.empty() || gst_sdp_message_new_from_text(text.c_str(), &message) != GST_SDP_OK)
        return std::nullopt;
    if (gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        return std::nullopt;
    }
    return message;
}

/// The ICE agent under webrtcbin, with a reference of its own; null when there is none.
NiceAgent* iceAgentOf(GstElement* webrtc) {
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return nullptr;
    NiceAgent* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    g_object_unref(ice);
    return agent;
}

/// libnice 0.1.21 keeps about 80 KB for good when an agent is freed within about 1.5 s of making
/// an allocation over TURN's TCP transport, and nothing when it is freed later. A connection let
/// go of sooner is held, stopped for its link already, until this long after its newest relayed
/// candidate, also one that it gathers while held.
constexpr Duration youngAllocationHold = 3s;

/// The elements of webrtcbin that hand the SCTP association's packets to DTLS and take them from
/// it, unencrypted: what the association sends and what the far end's sends, chunk by chunk.
constexpr std::string_view packetSender = "sctpenc";
constexpr std::string_view packetReceiver = "sctpdec";

std::string_view factoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
}

/// Whether an SCTP packet carries a DATA chunk (of either kind), that is part of a message.
bool carriesData(ByteSpan packet) {
    constexpr std::size_t commonHeader = 12;
    for (std::size_t at = commonHeader; at + 4 <= packet.size();) {
        if (packet[at] == 0 || packet[at] == 64)
            return true;
        const std::size_t length = std::size_t(packet[at + 2]) << 8 | packet[at + 3];
        if (length < 4)
            break;
        at += (length + 3) & ~std::size_t(3);
    }
    return false;
}

/// Calls `each` with the bytes of each buffer of a probe, and gives whether any of them holds.
template <class Each>
bool anyBuffer(GstPadProbeInfo* info, Each each) {
    const auto one = [&](GstBuffer* buffer) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return false;
        const bool holds = each(ByteSpan(map.data, map.size));
        gst_buffer_unmap(buffer, &map);
        return holds;
    };
    if (!(info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST))
        return one(GST_PAD_PROBE_INFO_BUFFER(info));
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    bool holds = false;
    for (guint index = 0; index < gst_buffer_list_length(list); ++index)
        holds = one(gst_buffer_list_get(list, index)) || holds;
    return holds;
}

/// What the probes on the association's packets report to, and whether the connection is closed.
struct PacketTap {
    std::shared_ptr<ICEStallWatch::Evidence> evidence;
    /// Set as the connection closes, while its pipeline still runs to give its allocations back.
    std::shared_ptr<std::atomic<bool>> isCutOff;
};

/// Has every packet that passes `pad` reported to the tap, for as long as the pad lives. Once the
/// connection is closed, the association's outbound packets that carry data go no further: what
/// the link gave up with its session must not reach the host later, when the association
/// retransmits it after the path came back.
void tapPad(GstPad* pad, PacketTap tap, bool isInbound) {
    const auto probe = isInbound ? +[](GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto& tap = *static_cast<PacketTap*>(data);
        anyBuffer(info, [&](ByteSpan packet) {
            ICEStallWatch::received(*tap.evidence, packet);
            return false;
        });
        return GST_PAD_PROBE_OK;
    }
                                 : +[](GstPad*, GstPadProbeInfo* info, gpointer data) {
                                       auto& tap = *static_cast<PacketTap*>(data);
                                       if (tap.isCutOff->load())
                                           return anyBuffer(info, carriesData)
                                                      ? GST_PAD_PROBE_DROP
                                                      : GST_PAD_PROBE_OK;
                                       const guint count =
                                           (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                                               ? gst_buffer_list_length(
                                                     GST_PAD_PROBE_INFO_BUFFER_LIST(info))
                                               : 1;
                                       for (guint sent = 0; sent < count; ++sent)
                                           ICEStallWatch::sent(*tap.evidence);
                                       return GST_PAD_PROBE_OK;
                                   };
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), probe,
        new PacketTap(std::move(tap)), [](gpointer data) { delete static_cast<PacketTap*>(data); });
}

bool hasWebRTC() {
    static const bool isAvailable = [] {
        // OpenSSL cleans up as the process exits. Started first, it cleans up after the pipelines
        // that are still stopping then, whose DTLS uses it.
        OPENSSL_init_ssl(0, nullptr);
        PipelineTeardowns::shared();
        gst_init(nullptr, nullptr);
        for (const char* name : {"webrtcbin", "nicesrc", "dtlsenc", "sctpenc"}) {
            GstElementFactory* factory = gst_element_factory_find(name);
            if (!factory) {
                logger.error("webrtc_unavailable missing={}", name);
                return false;
            }
            gst_object_unref(factory);
        }
        return true;
    }();
    return isAvailable;
}

} // namespace

struct GstPeerConnection::Shared {
    ThreadRelay relay;
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GObjectSignals<Shared> signals;
    std::atomic<bool> watchesTransport = false;
    /// Set before the first operation, and read by GStreamer's threads after it.
    std::shared_ptr<ICEStallWatch::Evidence> evidence;
    const std::shared_ptr<std::atomic<bool>> isCutOff = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> tapsSender = false;
    std::atomic<bool> tapsReceiver = false;
    std::atomic<bool> hasToldOfNoTap = false;
    GstPeerConnection* owner = nullptr;
    /// When the pipeline started or, later, gathered its newest relayed candidate.
    std::atomic<Instant> lastAllocation = Instant(std::chrono::steady_clock::now());

    ~Shared() {
        if (pipeline)
            gst_object_unref(pipeline);
    }

    /// webrtcbin leaves its own ICE state at "new" on a connection without media; the transport
    /// under the SCTP association tells the truth.
    static void watchICETransport(const std::shared_ptr<Shared>& shared) {
        GObject* sctp = nullptr;
        g_object_get(shared->webrtc, "sctp-transport", &sctp, nullptr);
        if (!sctp)
            return;
        GObject* dtls = nullptr;
        g_object_get(sctp, "transport", &dtls, nullptr);
        GObject* ice = nullptr;
        if (dtls)
            g_object_get(dtls, "transport", &ice, nullptr);
        if (ice && !shared->watchesTransport.exchange(true)) {
            shared->signals.connect(ice, "notify::state",
                                    G_CALLBACK(+[](GObject* transport, GParamSpec*, gpointer data) {
                                        iceStateChanged(ownerOf<Shared>(data), transport);
                                    }),
                                    shared);
            iceStateChanged(*shared, ice);
        }
        for (GObject* object : {ice, dtls, sctp}) {
            if (object)
                g_object_unref(object);
        }
        tapPackets(*shared);
    }

    /// Taps the association's packets each way, once the elements that carry them exist, and has
    /// the stall watch judge once both are tapped. With the bundle policy there is one of each.
    /// Gives what is still missing.
    static std::string_view tapPackets(Shared& shared) {
        if (shared.tapsSender && shared.tapsReceiver)
            return {};
        GstElement* sender = nullptr;
        GstElement* receiver = nullptr;
        GstIterator* children = gst_bin_iterate_recurse(GST_BIN(shared.webrtc));
        GValue item = G_VALUE_INIT;
        for (bool isDone = false; !isDone;) {
            switch (gst_iterator_next(children, &item)) {
            case GST_ITERATOR_OK: {
                auto* element = GST_ELEMENT(g_value_get_object(&item));
                const std::string_view name = factoryName(element);
                if (name == packetSender && !sender)
                    sender = GST_ELEMENT(gst_object_ref(element));
                else if (name == packetReceiver && !receiver)
                    receiver = GST_ELEMENT(gst_object_ref(element));
                g_value_reset(&item);
                break;
            }
            case GST_ITERATOR_RESYNC:
                gst_iterator_resync(children);
                break;
            default:
                isDone = true;
            }
        }
        g_value_unset(&item);
        gst_iterator_free(children);
        const auto tap = [&](GstElement* element, const char* padName, std::atomic<bool>& taps,
                             bool isInbound) {
            GstPad* pad = element ? gst_element_get_static_pad(element, padName) : nullptr;
            if (pad && !taps.exchange(true))
                tapPad(pad, {shared.evidence, shared.isCutOff}, isInbound);
            if (pad)
                gst_object_unref(pad);
        };
        tap(sender, "src", shared.tapsSender, false);
        tap(receiver, "sink", shared.tapsReceiver, true);
        for (GstElement* element : {sender, receiver}) {
            if (element)
                gst_object_unref(element);
        }
        if (!shared.tapsSender || !shared.tapsReceiver)
            return shared.tapsSender ? packetReceiver : packetSender;
        ICEStallWatch::watching(*shared.evidence);
        return {};
    }

    static void iceStateChanged(Shared& shared, GObject* transport) {
        GstWebRTCICEConnectionState state{};
        g_object_get(transport, "state", &state, nullptr);
        // Every element exists once ICE has connected. A watch without its packets would call any
        // message a stall; it judges nothing, and the trail says so, once a connection.
        if (state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED ||
            state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED) {
            const std::string_view missing = tapPackets(shared);
            if (!missing.empty() && !shared.hasToldOfNoTap.exchange(true)) {
                shared.relay.post([&shared, missing] {
                    logger.warning("ice_stall_watch_unavailable missing={}", missing);
                    GstPeerConnection& self = *shared.owner;
                    self.events_.post([&self, missing] { notify(self.onPathUnwatched, missing); });
                });
            }
        }
        shared.relay.post([&shared, state] {
            if (state <= GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED)
                shared.owner->transportStateChanged(static_cast<ICEState>(state));
        });
    }

    /// Runs `then` on the main thread with the promise's reply, unless the connection closed.
    GstPromise* promise(const char* field, std::function<void(Reply)> then,
                        const std::shared_ptr<Shared>& self) {
        struct Context {
            std::shared_ptr<Shared> shared;
            const char* field;
            std::function<void(Reply)> then;
        };
        return gst_promise_new_with_change_func(
            [](GstPromise* promise, gpointer data) {
                auto& context = *static_cast<Context*>(data);
                Reply reply = replyOf(promise, context.field);
                watchICETransport(context.shared);
                context.shared->relay.post(
                    [then = context.then, reply = std::move(reply)] { then(reply); });
            },
            new Context{self, field, std::move(then)},
            [](gpointer data) { delete static_cast<Context*>(data); });
    }
};

std::unique_ptr<PeerConnection> GstPeerConnection::make(Scheduler& scheduler,
                                                        const PeerConfiguration& configuration) {
    if (!hasWebRTC())
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->pipeline = gst_pipeline_new(nullptr);
    shared->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    gst_bin_add(GST_BIN(shared->pipeline), shared->webrtc);

    const WebRTCServers servers = webRTCServers(configuration.iceServers);
    g_object_set(shared->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE,
                 "ice-transport-policy",
                 configuration.iceTransportPolicy == ICETransportPolicy::relay
                     ? GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY
                     : GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL,
                 nullptr);
    if (servers.stun)
        g_object_set(shared->webrtc, "stun-server", servers.stun->c_str(), nullptr);
    for (const std::string& turn : servers.turn) {
        gboolean isAdded = FALSE;
        g_signal_emit_by_name(shared->webrtc, "add-turn-server", turn.c_str(), &isAdded);
        if (!isAdded)
            logger.error("turn_server_refused");
    }

    if (NiceAgent* agent = iceAgentOf(shared->webrtc)) {
        // Without consent checks a peer that has gone is never noticed. UPnP would ask the
        // router to open ports.
        g_object_set(agent, "keepalive-conncheck", TRUE, "upnp", FALSE, nullptr);
        g_object_unref(agent);
    }

    if (gst_element_set_state(shared->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        logger.error("webrtc_pipeline_refused_to_start");
        return nullptr;
    }
    return std::make_unique<GstPeerConnection>(scheduler, std::move(shared));
}

GstPeerConnection::GstPeerConnection(Scheduler& scheduler, std::shared_ptr<Shared> shared)
    : scheduler_(scheduler), shared_(std::move(shared)),
      stallWatch_(std::make_shared<ICEStallWatch>(scheduler,
                                                  [this](bool stalled) { stallChanged(stalled); })),
      events_(scheduler) {
    shared_->owner = this;
    shared_->evidence = stallWatch_->evidence();
    shared_->signals.connect(
        shared_->webrtc, "on-ice-candidate",
        G_CALLBACK(+[](GstElement*, guint line, gchar* text, gpointer data) {
            std::string_view candidate = text ? text : "";
            if (candidate.starts_with("a="))
                candidate.remove_prefix(2);
            if (candidate.empty() || line > INT32_MAX)
                return;
            auto& shared = ownerOf<Shared>(data);
            if (candidate.contains(" typ relay"))
                shared.lastAllocation = Instant(std::chrono::steady_clock::now());
            shared.relay.post([&shared, line, candidate = std::string(candidate)] {
                GstPeerConnection& self = *shared.owner;
                ICECandidate found{.sdp = candidate, .sdpMLineIndex = static_cast<int>(line)};
                if (line < self.mids_.size())
                    found.sdpMid = self.mids_[line];
                self.events_.post([&self, found] { notify(self.onCandidate, found); });
            });
        }),
        shared_);
    shared_->signals.connect(shared_->webrtc, "notify::ice-gathering-state",
                             G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, gpointer data) {
                                 GstWebRTCICEGatheringState state{};
                                 g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
                                 if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                                     return;
                                 auto& shared = ownerOf<Shared>(data);
                                 shared.relay.post([&shared] {
                                     GstPeerConnection& self = *shared.owner;
                                     if (std::exchange(self.gatheringEnded_, true))
                                         return;
                                     self.events_.post(
                                         [&self] { notify(self.onGatheringComplete); });
                                 });
                             }),
                             shared_);
}

GstPeerConnection::~GstPeerConnection() {
    close();
}

std::unique_ptr<DataChannel> GstPeerConnection::createDataChannel(std::string_view label) {
    if (isClosed_)
        return nullptr;
    GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(shared_->webrtc, "create-data-channel", std::string(label).c_str(),
                          options, &channel);
    gst_structure_free(options);
    if (!channel)
        return nullptr;
    auto made = std::make_unique<GstDataChannel>(scheduler_, channel, stallWatch_);
    gst_object_unref(channel);
    return made;
}

void GstPeerConnection::createOffer(Completion<Result<std::string>> done) {
    if (isClosed_)
        return;
    GstPromise* promise = shared_->promise(
        "offer",
        [this, done = std::move(done)](Reply reply) {
            events_.post([done, reply = std::move(reply)] {
                done(reply.error ? Result<std::string>(std::unexpected(*reply.error))
                                 : Result<std::string>(reply.sdp));
            });
        },
        shared_);
    g_signal_emit_by_name(shared_->webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
}

void GstPeerConnection::setLocalDescription(std::string offer, Completion<Result<>> done) {
    setDescription(true, std::move(offer), std::move(done));
}

void GstPeerConnection::setRemoteDescription(std::string answer, Completion<Result<>> done) {
    setDescription(false, std::move(answer), std::move(done));
}

void GstPeerConnection::setDescription(bool isLocal, std::string text, Completion<Result<>> done) {
    if (isClosed_)
        return;
    const std::optional<GstSDPMessage*> message = parseSDP(text);
    if (!message) {
        return events_.post([done = std::move(done)] {
            done(std::unexpected(std::string("the description isn't SDP with media")));
        });
    }
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        isLocal ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, *message);
    GstPromise* promise = shared_->promise(
        nullptr,
        [this, isLocal, text = std::move(text), done = std::move(done)](Reply reply) {
            if (isLocal && !reply.error)
                mids_ = midsOf(text);
            events_.post([done, reply = std::move(reply)] {
                done(reply.error ? Result<>(std::unexpected(*reply.error)) : Result<>());
            });
        },
        shared_);
    g_signal_emit_by_name(shared_->webrtc,
                          isLocal ? "set-local-description" : "set-remote-description", description,
                          promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
}

std::string GstPeerConnection::localDescription() const {
    if (isClosed_)
        return {};
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(shared_->webrtc, "local-description", &description, nullptr);
    if (!description)
        return {};
    gchar* text = gst_sdp_message_as_text(description->sdp);
    std::string sdp = text;
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdp;
}

void GstPeerConnection::addCandidate(ICECandidate candidate, Completion<Result<>> done) {
    if (isClosed_)
        return;
    const bool isWellFormed =
        candidate.sdp.starts_with(candidatePrefix) &&
        candidate.sdp.find_first_of("\r\n", 0) == std::string::npos &&
        !candidate.sdp.contains('\0') && candidate.sdpMLineIndex >= 0 &&
        std::size_t(candidate.sdpMLineIndex) < std::max<std::size_t>(mids_.size(), 1);
    if (isWellFormed) {
        // libnice reads the candidate as an SDP attribute line.
        const std::string line = "a=" + candidate.sdp;
        g_signal_emit_by_name(shared_->webrtc, "add-ice-candidate",
                              static_cast<guint>(candidate.sdpMLineIndex), line.c_str());
    }
    events_.post([done = std::move(done), isWellFormed] {
        done(isWellFormed ? Result<>()
                          : Result<>(std::unexpected(std::string("malformed candidate"))));
    });
}

void GstPeerConnection::close() {
    end(true);
}

void GstPeerConnection::closeDelivering() {
    end(false);
}

void GstPeerConnection::end(bool cutsOff) {
    if (std::exchange(isClosed_, true))
        return;
    stallWatch_->stop();
    if (cutsOff)
        shared_->isCutOff->store(true);
    events_.clear();
    shared_->relay.close();
    // webrtcbin joins its own threads while it stops, so it can't stop on one of them; nor should
    // the main thread wait for it. Its handlers reach no one from here on, the relay being closed.
    std::shared_ptr<Shared> shared = std::move(shared_);
    auto notBefore = [shared] { return shared->lastAllocation.load() + youngAllocationHold; };
    auto cutOff = [shared] {
        shared->signals.disconnectAll();
        // Its allocations are given back while the pipeline still runs the agent's thread.
        return iceAgentOf(shared->webrtc);
    };
    PipelineTeardowns::shared().add(std::move(notBefore), std::move(cutOff),
                                    [shared = std::move(shared)] {
                                        gst_element_set_state(shared->pipeline, GST_STATE_NULL);
                                        // The pipeline goes here, on our thread: the last
                                        // reference to the shared state may go with a handler
                                        // that GLib is still running on one of webrtcbin's
                                        // threads.
                                        gst_object_unref(std::exchange(shared->pipeline, nullptr));
                                    });
}

void GstPeerConnection::transportStateChanged(ICEState state) {
    transportState_ = state;
    reportState();
}

void GstPeerConnection::stallChanged(bool stalled) {
    if (stalled)
        logger.warning("ice_path_stalled");
    else
        logger.info("ice_path_carries_again");
    reportState();
}

void GstPeerConnection::reportState() {
    if (!transportState_)
        return;
    // A path that has stopped carrying packets is told as libnice would tell it, much later.
    const bool isUp =
        transportState_ == ICEState::connected || transportState_ == ICEState::completed;
    report(isUp && stallWatch_->isStalled() ? ICEState::disconnected : *transportState_);
}

void GstPeerConnection::report(ICEState state) {
    if (state == reported_)
        return;
    reported_ = state;
    events_.post([this, state] { notify(onICEState, state); });
}

} // namespace velmor
