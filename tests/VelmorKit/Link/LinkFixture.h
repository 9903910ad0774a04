#pragma once

#include "SessionHost.h"

#include "VelmorKit/Link/HostLink.h"
#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"

#include <set>

namespace velmor::testing {

/// A device channel that seals nothing. Its frames are a tag byte and a 4-byte length, then the
/// payload: tag 0 is the handshake, 1 a record, 2 the peer's close.
class PlainChannel final : public DeviceChannelProtocol {
public:
    enum Tag : std::uint8_t { handshake, record, close };

    PlainChannel() { queue(handshake, {}); }

    static Bytes frame(Tag tag, ByteSpan payload);

    void confirmPairing(bool) override {}
    std::optional<DeviceCredential> credential() const override { return std::nullopt; }
    std::optional<DeviceChannelEvent> nextEvent() override;
    std::optional<Bytes> nextOutbound() override;
    void receiveBytes(ByteSpan bytes) override;
    void send(RecordChannel logicalChannel, ByteSpan payload) override;
    /// From now on the channel refuses to seal, as a channel that has failed does.
    void failSealing() { failed_ = true; }

private:
    void queue(Tag tag, ByteSpan payload) { outbound_.push_back(frame(tag, payload)); }

    Bytes unread_;
    std::deque<Bytes> outbound_;
    std::deque<DeviceChannelEvent> events_;
    bool established_ = false;
    bool failed_ = false;
};

/// Splits what one side wrote into the frames of `PlainChannel`.
struct PlainReader {
    std::vector<std::pair<PlainChannel::Tag, Bytes>> take(ByteSpan bytes);
    Bytes unread;
};

/// A host link over a fake network, with a host that answers through plain channels. The test
/// moves the network; `pump()` lets both sides answer until nothing is left to do.
struct LinkFixture {
    LinkFixture();
    ~LinkFixture();

    /// Makes the link; a test may change `options` and `callbacks` first.
    void make();

    void pump();
    void advance(Duration span) {
        scheduler.advance(span);
        pump();
    }

    FakePath& path() { return *network.monitors.back(); }
    FakeBrowser& browser() { return *network.browsers.back(); }
    void reportPath(bool wifi, bool cellular = false);
    void advertise(int count);

    /// The transports, by the id under which the host knows them.
    std::uint64_t tcpTransport(std::size_t index) const { return index + 1; }
    std::uint64_t relayTransport(std::size_t index) const { return 1001 + index; }

    ManualScheduler scheduler;
    FakeNetwork network{scheduler};
    SessionHost host;
    HostLink::Options options;
    HostLink::Callbacks callbacks;
    std::shared_ptr<HostPictureCaching> pictures;
    std::shared_ptr<HostLink> link;

    /// Off: connections stay in `setup` until the test reports their state.
    bool acceptsTCP = true;
    /// Off: channels never finish their handshake.
    bool acceptsChannels = true;
    /// Transports whose bytes are held back both ways, by the id under which the host knows them.
    std::set<std::uint64_t> frozen;
    /// Connections on which what the phone writes waits, while the host's bytes still arrive, as
    /// on a path that has lost only its way to the host.
    std::set<std::uint64_t> muted;
    /// Each relay connect the link asks for; a connect completes when the test says so.
    std::vector<WANConnectSequence::Done> relayConnects;
    void completeRelayConnect(bool succeeds = true);
    /// How long the sockets of the relay connects stay disconnected before they end.
    Duration relayGrace = 5s;

    std::vector<HostPresence> presences;
    std::vector<Peer> peers;
    std::vector<CatalogSnapshot> snapshots;
    std::vector<WireFrame> frames;

private:
    struct Far {
        PlainReader reader;
        std::size_t seen = 0;
    };
    bool serveTCP();
    bool serveRelay();
    bool deliverOutbox();
    void serveFrames(std::uint64_t transport, Far& far, const std::vector<Bytes>& written,
                     const std::function<void(Bytes)>& reply);

    std::map<std::uint64_t, Far> far_;
    std::vector<std::shared_ptr<WANDirectSocket>> sockets_;
};

PairedHost pairedHost();

} // namespace velmor::testing
