// Bytes of the LAN transports into their channels, records into the session, and frames on to the
// link's callbacks; the sessions of the transports; and the host's picture.

#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/Encoding.h"

#include <fmt/format.h>

namespace velmor {
namespace {

constexpr std::size_t receiveLimit = 65'536;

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

void HostLink::armReceive(const std::shared_ptr<Attempt>& attempt) {
    const TCPConnection* connection = attempt->connection.get();
    attempt->connection->receive(receiveLimit, guarded([this, key = attempt->key, connection](
                                                           TCPConnection::Received received) {
                                     handleReceive(std::move(received), key, connection);
                                 }));
}

void HostLink::handleReceive(TCPConnection::Received received, const std::string& key,
                             const TCPConnection* connection) {
    const auto entry = attempts_.find(key);
    if (entry == attempts_.end() || entry->second->connection.get() != connection)
        return;
    const std::shared_ptr<Attempt> attempt = entry->second;

    if (!received.data.empty()) {
        try {
            attempt->channel->receiveBytes(received.data);
        } catch (const CoreCallError& error) {
            LinkDiag::log(fmt::format("receive {}: {} bytes rejected: {}", key,
                                      received.data.size(), error.errorDescription()));
            return discard(attempt);
        }
        pumpEvents(attempt);
        if (isCurrent(attempt))
            drainOutbound(attempt);
    }
    if (received.error || received.isComplete)
        return discard(attempt);
    if (isCurrent(attempt))
        armReceive(attempt);
}

void HostLink::pumpEvents(const std::shared_ptr<Attempt>& attempt) {
    pumpChannel(
        attempt, [&] { return isCurrent(attempt); },
        [&] {
            LinkDiag::log("established " + attempt->key);
            establish(attempt);
        },
        [&] {
            LinkDiag::log("closed " + attempt->key);
            discard(attempt);
        });
}

void HostLink::establish(const std::shared_ptr<Attempt>& attempt) {
    attempt->authenticated = true;
    VelmorTrace::mark("transport_connected", traceLabel());
    lastAuthenticatedEndpoint_ = attempt->connection->remoteEndpoint().value_or(attempt->endpoint);
    if (!client_)
        beginSession(attempt);
    else if (isRelayWinner() && commandTransport())
        scheduleLANPromotion(attempt);
    if (isCurrent(attempt))
        drainOutbound(attempt);
}

void HostLink::drainOutbound(const std::shared_ptr<Attempt>& attempt) {
    try {
        while (auto frame = attempt->channel->nextOutbound())
            attempt->connection->send(std::move(*frame));
    } catch (const CoreCallError&) {
        discard(attempt);
    }
}

void HostLink::route(const Bytes& bytes, std::uint64_t transportId) {
    const auto current = client_;
    if (!current || !current->receive(bytes, transportId))
        return;
    const auto frame = tryCore([&] { return decodeFrame(bytes); });
    if (!frame) {
        LinkDiag::log(fmt::format("route: undecodable frame, {} bytes", bytes.size()));
        return;
    }
    const auto run = run_.watch();
    notify(onFrame, *frame);
    if (!run)
        return;

    match(
        frame->body,
        [&](const ErrorFrame& error) {
            AppLog::transport.error("link_error_received code={} in_reply_to={}",
                                    caseName(error.code), error.inReplyTo);
            LinkDiag::log(fmt::format("frame: error code={}", caseName(error.code)));
        },
        [&](const CatalogSnapshot& snapshot) { notify(callbacks_.onSnapshot, snapshot); },
        [&](const CatalogEvent& event) {
            if (event.snapshot)
                notify(callbacks_.onSnapshot, *event.snapshot);
        },
        [&](const HostImage& image) { handleHostImage(image); },
        [&](const AttentionEvent& event) {
            if (event.attention)
                notify(callbacks_.onAttention, *event.attention);
        },
        [&](const auto&) { LinkDiag::log(fmt::format("frame: {}", bodyName(frame->body))); });
}

bool HostLink::beginSession(const std::shared_ptr<Attempt>& attempt) {
    if (!isCurrent(attempt) || !attempt->authenticated || attempt->transportId)
        return false;
    const auto sender = lanSender(attempt);
    const auto closer = lanCloser(attempt);
    const std::uint64_t transportId = mintTransportId();
    attempt->transportId = transportId;
    prepareSession(sender, closer);
    registerTransport(transportId, sender, closer);
    return isCurrent(attempt) && client_;
}

void HostLink::openSession(const std::shared_ptr<WANAttempt>& attempt,
                           SessionClient::SendFrame send) {
    if (attempt != wanAttempt_ || !attempt->authenticated || attempt->transportId)
        return;
    const std::uint64_t transportId = mintTransportId();
    attempt->transportId = transportId;
    auto close = guarded([this, relay = std::weak_ptr(attempt)] {
        if (const auto alive = relay.lock())
            discardWAN(alive);
    });
    prepareSession(send, close);
    registerTransport(transportId, std::move(send), std::move(close));
}

void HostLink::registerTransport(std::uint64_t transportId, SessionClient::SendFrame send,
                                 SessionClient::Close close) {
    const auto current = client_;
    if (!current)
        return;
    // Greeting a candidate first withdraws the presence on the old transport. A doubted LAN winner
    // takes that one frame, or the session would end just when the handoff is to save it.
    const bool wasRegistering = std::exchange(registeringCandidate_, true);
    current->connect(transportId, std::move(send), close);
    registeringCandidate_ = wasRegistering;
    armHandoffDeadline(transportId, std::move(close));
}

void HostLink::prepareSession(SessionClient::SendFrame send, SessionClient::Close close) {
    if (client_)
        return;
    didRequestImageThisConnection_ = false;
    lastPeer_.reset();
    auto made = std::make_shared<SessionClient>(Hex::encode(host_.deviceId), clientVersion_,
                                                std::make_unique<ClientTerminalAttachment>(),
                                                std::move(send), std::move(close));
    made->traceHost = traceLabel();
    client_ = made;
    made->setForeground(appIsForeground_);

    // Each acts only while the client is still the link's.
    const auto forCurrent = [this, weak = std::weak_ptr(made)](auto handler) {
        return guarded([this, weak, handler](auto&&... arguments) mutable {
            if (const auto alive = weak.lock(); alive && alive == client_)
                handler(std::forward<decltype(arguments)>(arguments)...);
        });
    };
    made->onTransportReady =
        forCurrent([this](std::uint64_t transportId) { transportBecameReady(transportId); });
    made->onWritableChanged = forCurrent([this](bool) { refreshTransportWritable(); });
    made->onCompatibility = forCurrent([this](const ProtocolCompatibility& verdict) {
        compatibility_ = verdict;
        notify(onCompatibility, verdict);
    });
}

SessionClient::SendFrame HostLink::lanSender(const std::shared_ptr<Attempt>& attempt) {
    return [link = weak_from_this(), weak = std::weak_ptr(attempt)](ByteSpan bytes) {
        const auto self = link.lock();
        const auto attempt = weak.lock();
        if (!self || !attempt || !self->isCurrent(attempt))
            return false;
        // A doubted winner writes nothing until it recovers or is dropped.
        if (self->winnerKey_ == attempt->key && self->waitingTask_.isPending() &&
            !self->registeringCandidate_)
            return false;
        try {
            attempt->channel->send(RecordChannel::control, bytes);
        } catch (const CoreCallError&) {
            self->discard(attempt);
            return false;
        }
        self->drainOutbound(attempt);
        return self->isCurrent(attempt) && self->client_ != nullptr;
    };
}

SessionClient::Close HostLink::lanCloser(const std::shared_ptr<Attempt>& attempt) {
    return guarded([this, weak = std::weak_ptr(attempt)] {
        if (const auto alive = weak.lock(); alive && isCurrent(alive))
            discard(alive);
    });
}

void HostLink::considerImageRequest(const Peer& peer) {
    if (!appIsForeground_ || !peer.machine)
        return;
    if (peer.machine->imageSha256.empty())
        return pictureCache_->delete_(host_.hostFingerprint);
    if (didRequestImageThisConnection_ ||
        pictureCache_->cachedImageHash(host_.hostFingerprint) == peer.machine->imageSha256)
        return;
    didRequestImageThisConnection_ = true;
    send(HostImageRequest{});
}

void HostLink::handleHostImage(const HostImage& image) {
    // The cache writes a file, so it works off the main thread.
    scheduler_
        .offload([cache = pictureCache_, fingerprint = host_.hostFingerprint,
                  image] { return cache->store(image.png, image.sha256, fingerprint); },
                 guarded([this](bool stored) {
                     if (!stored || !lastPeer_)
                         return;
                     const Peer peer = *lastPeer_;
                     lastPeer_ = peer;
                     const auto run = run_.watch();
                     considerImageRequest(peer);
                     if (run)
                         notify(callbacks_.onPeer, peer);
                 }))
        .detach();
}

} // namespace velmor
