#include "LinkFixture.h"

#include "support/NoPictureCache.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::testing {
namespace {

constexpr std::size_t headerSize = 5;

} // namespace

PairedHost pairedHost() {
    return {.hostIdentityPublicKey = Bytes(33, 2),
            .hostFingerprint = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
            .deviceId = Bytes(16, 0xab)};
}

Bytes PlainChannel::frame(Tag tag, ByteSpan payload) {
    Bytes bytes{tag, std::uint8_t(payload.size() >> 24), std::uint8_t(payload.size() >> 16),
                std::uint8_t(payload.size() >> 8), std::uint8_t(payload.size())};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<std::pair<PlainChannel::Tag, Bytes>> PlainReader::take(ByteSpan bytes) {
    unread.insert(unread.end(), bytes.begin(), bytes.end());
    std::vector<std::pair<PlainChannel::Tag, Bytes>> frames;
    while (unread.size() >= headerSize) {
        const std::size_t size = std::size_t(unread[1]) << 24 | std::size_t(unread[2]) << 16 |
                                 std::size_t(unread[3]) << 8 | unread[4];
        if (unread.size() < headerSize + size)
            break;
        frames.emplace_back(PlainChannel::Tag(unread[0]),
                            Bytes(unread.begin() + headerSize, unread.begin() + headerSize + size));
        unread.erase(unread.begin(), unread.begin() + headerSize + size);
    }
    return frames;
}

std::optional<DeviceChannelEvent> PlainChannel::nextEvent() {
    if (events_.empty())
        return std::nullopt;
    DeviceChannelEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::optional<Bytes> PlainChannel::nextOutbound() {
    if (failed_ || outbound_.empty())
        return std::nullopt;
    Bytes bytes = std::move(outbound_.front());
    outbound_.pop_front();
    return bytes;
}

void PlainChannel::receiveBytes(ByteSpan bytes) {
    if (failed_)
        throw CoreError<FfiError>(FfiError::Channel);
    PlainReader reader{unread_};
    const auto frames = reader.take(bytes);
    unread_ = std::move(reader.unread);
    for (const auto& [tag, payload] : frames) {
        if (tag == handshake && !established_) {
            established_ = true;
            events_.push_back(DeviceChannelEvent::Established{});
        } else if (tag == record && established_) {
            events_.push_back(DeviceChannelEvent::Record{RecordChannel::control, payload});
        } else if (tag == close) {
            failed_ = true;
            events_.push_back(DeviceChannelEvent::Closed{});
        } else {
            failed_ = true;
            throw CoreError<FfiError>(FfiError::Channel);
        }
    }
}

void PlainChannel::send(RecordChannel, ByteSpan payload) {
    if (!established_ || failed_)
        throw CoreError<FfiError>(FfiError::Channel);
    queue(record, payload);
}

LinkFixture::LinkFixture() {
    options.signalingURL.reset();
    const auto plain = [](const DeviceIdentity&, ByteSpan, ByteSpan) {
        return std::make_unique<PlainChannel>();
    };
    options.makeLANChannel = plain;
    options.makeRelayChannel = plain;
    options.connectWAN = [this](WANConnectRequest, WANConnectSequence::Done done) {
        relayConnects.push_back(std::move(done));
        // Abandoning the connect drops its completion.
        auto handle = std::make_shared<int>(int(relayConnects.size()) - 1);
        return std::shared_ptr<void>(handle, handle.get());
    };
    callbacks.onPresence = [this](HostPresence presence) { presences.push_back(presence); };
    callbacks.onPeer = [this](const Peer& peer) { peers.push_back(peer); };
    callbacks.onSnapshot = [this](const CatalogSnapshot& snapshot) {
        snapshots.push_back(snapshot);
    };
    callbacks.onAttention = [](const Attention&) {};
}

LinkFixture::~LinkFixture() {
    link.reset();
}

void LinkFixture::make() {
    link = HostLink::make(scheduler, network, pairedHost(), DeviceIdentity(NoHandle{}), "2.3.0",
                          callbacks, pictures ? pictures : noPictures(), options);
    link->onFrame = [this](const WireFrame& frame) { frames.push_back(frame); };
}

void LinkFixture::completeRelayConnect(bool succeeds) {
    if (relayConnects.empty())
        throw std::logic_error("no relay connect is under way");
    auto done = std::move(relayConnects.back());
    relayConnects.pop_back();
    if (!succeeds) {
        done(wanFailure(WANDirectError::openingFailed));
        return pump();
    }
    auto socket =
        std::make_shared<WANDirectSocket>(scheduler, network, PeerConfiguration{}, relayGrace);
    sockets_.push_back(socket);
    network.peers.back()->connect();
    scheduler.runUntilIdle();
    done(socket);
    pump();
}

void LinkFixture::reportPath(bool wifi, bool cellular) {
    path().report({.isSatisfied = wifi || cellular, .usesWiFi = wifi, .usesCellular = cellular});
    pump();
}

void LinkFixture::advertise(int count) {
    std::vector<NetworkEndpoint> endpoints;
    for (int number = 0; number < count; ++number) {
        endpoints.push_back(
            NetworkEndpoint::Service{"host-" + std::to_string(number), "_velmor._tcp", "local"});
    }
    browser().reportResults(std::move(endpoints));
    pump();
}

void LinkFixture::pump() {
    for (int round = 0; round < 1000; ++round) {
        scheduler.runUntilIdle();
        // Each side is served in every round, whatever the others did.
        bool moved = serveTCP();
        moved = serveRelay() || moved;
        moved = deliverOutbox() || moved;
        if (!moved && !scheduler.hasPendingWork())
            return;
        if (!moved)
            return scheduler.runUntilIdle();
    }
}

void LinkFixture::serveFrames(std::uint64_t transport, Far& far, const std::vector<Bytes>& written,
                              const std::function<void(Bytes)>& reply) {
    for (; far.seen < written.size(); ++far.seen) {
        for (const auto& [tag, payload] : far.reader.take(written[far.seen])) {
            if (tag == PlainChannel::handshake && acceptsChannels)
                reply(PlainChannel::frame(PlainChannel::handshake, {}));
            else if (tag == PlainChannel::record)
                host.take(transport, payload);
        }
    }
}

bool LinkFixture::serveTCP() {
    bool moved = false;
    for (std::size_t index = 0; index < network.connections.size(); ++index) {
        FakeTCP& tcp = *network.connections[index];
        if (!tcp.isAttached())
            continue;
        Far& far = far_[tcpTransport(index)];
        if (frozen.contains(tcpTransport(index)))
            continue;
        if (acceptsTCP && tcp.isStarted && !tcp.remoteEndpoint) {
            tcp.remoteEndpoint =
                NetworkEndpoint::HostPort{"192.0.2." + std::to_string(index + 1), 7150};
            tcp.report(TCPConnection::State::ready);
            moved = true;
        }
        if (muted.contains(tcpTransport(index)))
            continue;
        const std::size_t before = far.seen;
        serveFrames(tcpTransport(index), far, tcp.sent, [&](Bytes bytes) { tcp.deliver(bytes); });
        moved |= far.seen != before;
    }
    return moved;
}

bool LinkFixture::serveRelay() {
    bool moved = false;
    for (std::size_t index = 0; index < network.peers.size(); ++index) {
        FakeDataChannel& channel = *network.peers[index]->channel;
        Far& far = far_[relayTransport(index)];
        if (frozen.contains(relayTransport(index)))
            continue;
        // What the phone wrote before it closed the channel still arrives; nothing goes back.
        const bool attached = channel.isAttached();
        const std::size_t before = far.seen;
        serveFrames(relayTransport(index), far, channel.sent, [&](Bytes bytes) {
            if (attached)
                channel.deliver(std::move(bytes));
        });
        moved |= far.seen != before;
    }
    return moved;
}

bool LinkFixture::deliverOutbox() {
    bool moved = false;
    std::deque<SessionHost::Written> held;
    while (!host.outbox.empty()) {
        auto written = std::move(host.outbox.front());
        host.outbox.pop_front();
        if (frozen.contains(written.transport)) {
            held.push_back(std::move(written));
            continue;
        }
        const Bytes frame = PlainChannel::frame(PlainChannel::record, written.bytes);
        if (written.transport > 1000) {
            auto& channel = network.peers[written.transport - 1001]->channel;
            if (channel->isAttached())
                channel->deliver(frame);
        } else {
            auto& tcp = network.connections[written.transport - 1];
            if (tcp->isAttached())
                tcp->deliver(frame);
        }
        moved = true;
    }
    host.outbox = std::move(held);
    return moved;
}

} // namespace velmor::testing
