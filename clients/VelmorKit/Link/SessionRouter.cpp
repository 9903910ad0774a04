// The logical session over the link's transports: the session client, the records that it lets
// through, and the host's picture.

#include "VelmorKit/Link/SessionRouter.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/Encoding.h"

#include <fmt/format.h>

namespace velmor {
namespace {

/// The names of the frame bodies, in the order of `FrameBody`; a body without fields has none.
constexpr std::string_view bodyNames[] = {"hello",
                                          "helloAck",
                                          "transportCommit",
                                          "transportBarrier",
                                          "sessionReady",
                                          "sessionOpen",
                                          "",
                                          "ack",
                                          "error",
                                          "pairingOffer",
                                          "reconnect",
                                          "catalogSnapshot",
                                          "catalogEvent",
                                          "",
                                          "browseDir",
                                          "dirListing",
                                          "createWorkspace",
                                          "",
                                          "startAgent",
                                          "paneOp",
                                          "harnessSwitchRequest",
                                          "harnessSwitchReply",
                                          "hookStatus",
                                          "installHooks",
                                          "uninstallHooks",
                                          "",
                                          "",
                                          "clientPresence",
                                          "subscribe",
                                          "terminalAttached",
                                          "unsubscribe",
                                          "terminalOutput",
                                          "terminalEnded",
                                          "input",
                                          "resize",
                                          "terminalScroll",
                                          "terminalViewport",
                                          "terminalHistoryRequest",
                                          "terminalHistory",
                                          "terminalSubmit",
                                          "hostImageRequest",
                                          "hostImage",
                                          "attentionEvent",
                                          "clearAttention",
                                          "decision",
                                          "consent",
                                          "fileBegin",
                                          "fileChunk",
                                          "fileEnd",
                                          "journalRequest",
                                          "journalPage",
                                          "registerPush",
                                          "registerActivity",
                                          "registerActivityStart",
                                          "mediaUploadStart",
                                          "mediaUploadChunk",
                                          "mediaUploadFinish",
                                          "mediaUploadCancel",
                                          "mediaStored",
                                          "mediaRead",
                                          "mediaChunk",
                                          "mediaList",
                                          "mediaPage",
                                          "chatSubscribe",
                                          "chatSnapshot",
                                          "chatEvent",
                                          "chatSend",
                                          "harnessRequest",
                                          "harnessReply",
                                          "repoStatus",
                                          "repoStatusReply",
                                          "repoDiff",
                                          "repoDiffReply",
                                          "repoLog",
                                          "repoLogReply",
                                          ""};
static_assert(std::size(bodyNames) == std::variant_size_v<FrameBody::variant>);

std::string_view bodyName(const FrameBody& body) {
    const std::string_view name = bodyNames[body.index()];
    return name.empty() ? "unlabeled" : name;
}

} // namespace

void SessionRouter::join(std::uint64_t transportId, SessionClient::SendFrame send,
                         SessionClient::Close close) {
    prepare(send, close);
    const auto current = client_;
    if (!current)
        return;
    // Greeting a candidate first withdraws the presence on the old transport, which a doubted LAN
    // winner takes as it takes all that must go, or the session would end just when the handoff
    // is to save it.
    current->connect(transportId, std::move(send), close);
    link_.winner_.armHandoffDeadline(transportId, std::move(close));
}

void SessionRouter::prepare(SessionClient::SendFrame send, SessionClient::Close close) {
    if (client_)
        return;
    didRequestImageThisConnection_ = false;
    awaitsImage_ = false;
    lastPeer_.reset();
    auto made = std::make_shared<SessionClient>(
        Hex::encode(link_.host_.deviceId), link_.clientVersion_,
        std::make_unique<ClientTerminalAttachment>(), std::move(send), std::move(close));
    made->traceHost = link_.traceLabel();
    client_ = made;
    made->setForeground(link_.appIsForeground_);

    // Each acts only while the client is still the link's.
    const auto forCurrent = [this, weak = std::weak_ptr(made)](auto handler) {
        return link_.guarded([this, weak, handler](auto&&... arguments) mutable {
            if (const auto alive = weak.lock(); alive && alive == client_)
                handler(std::forward<decltype(arguments)>(arguments)...);
        });
    };
    made->onTransportReady = forCurrent(
        [this](std::uint64_t transportId) { link_.winner_.transportBecameReady(transportId); });
    made->onWritableChanged = forCurrent([this](bool) { link_.refreshTransportWritable(); });
    made->onCompatibility = forCurrent([this](const ProtocolCompatibility& verdict) {
        compatibility_ = verdict;
        notify(link_.onCompatibility, verdict);
    });
}

void SessionRouter::route(const Bytes& bytes, std::uint64_t transportId) {
    const auto current = client_;
    if (!current)
        return;
    // The client decodes the frame once, to admit it, and hands it on.
    const std::optional<WireFrame> frame = current->receive(bytes, transportId);
    if (!frame)
        return;
    acceptEndOfTerminalLetGo(*frame);
    const auto run = link_.run_.watch();
    notify(link_.onFrame, *frame);
    if (!run)
        return;

    const HostLink::Callbacks& callbacks = link_.callbacks_;
    match(
        frame->body,
        [&](const ErrorFrame& error) {
            AppLog::transport.error("link_error_received code={} in_reply_to={}",
                                    caseName(error.code), error.inReplyTo);
            LinkDiag::log(fmt::format("frame: error code={}", caseName(error.code)));
        },
        [&](const CatalogSnapshot& snapshot) { notify(callbacks.onSnapshot, snapshot); },
        [&](const CatalogEvent& event) {
            if (event.snapshot)
                notify(callbacks.onSnapshot, *event.snapshot);
        },
        [&](const HostImage& image) { handleHostImage(image); },
        [&](const AttentionEvent& event) {
            if (event.attention)
                notify(callbacks.onAttention, *event.attention);
        },
        [&](const auto&) { LinkDiag::log(fmt::format("frame: {}", bodyName(frame->body))); });
}

void SessionRouter::endTerminalLater(const TerminalAttachmentRoute& route) {
    if (client_ && std::ranges::find(terminalsToEnd_, route) == terminalsToEnd_.end())
        terminalsToEnd_.push_back(route);
}

void SessionRouter::endTerminalsLetGo() {
    if (terminalsToEnd_.empty())
        return;
    // A written Unsubscribe that fails may end the session, and the link with it.
    const auto link = link_.shared_from_this();
    const auto current = client_;
    for (const TerminalAttachmentRoute& route : std::exchange(terminalsToEnd_, {})) {
        if (client_ != current || !current)
            return;
        // One that the host has ended meanwhile owes nothing, and nothing is written for it.
        current->endTerminal(route);
    }
}

void SessionRouter::acceptEndOfTerminalLetGo(const WireFrame& frame) {
    const auto* ended = std::get_if<TerminalEnded>(&frame.body);
    if (!ended)
        return;
    const auto held = std::ranges::find(
        terminalsToEnd_, TerminalAttachmentRoute{ended->paneId, ended->epoch, ended->attachmentId});
    if (held == terminalsToEnd_.end())
        return;
    terminalsToEnd_.erase(held);
    // A model that still watches the session would show the guard the same end, which then
    // ignores it as it ignores every frame of a route that has ended.
    if (const auto current = client_)
        current->acceptTerminalFrame(frame);
}

void SessionRouter::takePeer(const Peer& peer) {
    lastPeer_ = peer;
    considerImageRequest(peer);
}

void SessionRouter::considerImageRequest(const Peer& peer) {
    if (!link_.appIsForeground_ || !peer.machine)
        return;
    const std::string& fingerprint = link_.host_.hostFingerprint;
    if (peer.machine->imageSha256.empty())
        return link_.pictureCache_->delete_(fingerprint);
    if (didRequestImageThisConnection_ ||
        link_.pictureCache_->cachedImageHash(fingerprint) == peer.machine->imageSha256)
        return;
    didRequestImageThisConnection_ = true;
    awaitsImage_ = link_.send(HostImageRequest{}).has_value();
}

void SessionRouter::handleHostImage(const HostImage& image) {
    // Only the one picture asked for, with the digest that the host advertised: each one stored
    // writes a file and republishes the peer.
    const Machine* advertised = lastPeer_ && lastPeer_->machine ? &*lastPeer_->machine : nullptr;
    if (!awaitsImage_ || !advertised || image.sha256 != advertised->imageSha256)
        return;
    awaitsImage_ = false;
    // The cache writes a file, so it works off the main thread.
    link_.scheduler_
        .offload([cache = link_.pictureCache_, fingerprint = link_.host_.hostFingerprint,
                  image] { return cache->store(image.png, image.sha256, fingerprint); },
                 link_.guarded([this](bool stored) {
                     if (!stored || !lastPeer_)
                         return;
                     const Peer peer = *lastPeer_;
                     lastPeer_ = peer;
                     const auto run = link_.run_.watch();
                     considerImageRequest(peer);
                     if (run)
                         notify(link_.callbacks_.onPeer, peer);
                 }))
        .detach();
}

} // namespace velmor
