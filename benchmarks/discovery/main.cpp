// What one more announcement of the host's service type costs a link that already knows of many
// others: the thousandth against the two hundred and fiftieth, each announced on its own, as a
// network that floods the phone with them does, with the link's diagnostic trail read by no one and
// then read, as by an application whose user hands it over. The twelve dials are under way and
// never connect.

#include "VelmorKit/Link/HostLink.h"
#include "VelmorPlatform/Log.h"
#include "harness/figures.h"
#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"
#include "support/NoPictureCache.h"

#include <fmt/format.h>

using namespace velmor;
using velmor::testing::FakeNetwork;
using velmor::testing::ManualScheduler;

namespace {

/// A channel that has nothing to say and hears nothing.
class QuietChannel final : public DeviceChannelProtocol {
public:
    void confirmPairing(bool) override {}
    std::optional<DeviceCredential> credential() const override { return std::nullopt; }
    std::optional<DeviceChannelEvent> nextEvent() override { return std::nullopt; }
    std::optional<Bytes> nextOutbound() override { return std::nullopt; }
    void receiveBytes(ByteSpan) override {}
    void send(RecordChannel, ByteSpan) override {}
};

std::vector<NetworkEndpoint> services(std::size_t count) {
    std::vector<NetworkEndpoint> made;
    for (std::size_t index = 0; index < count; ++index)
        made.emplace_back(
            NetworkEndpoint::Service{fmt::format("device-{:04}", index), "_velmor._tcp", "local"});
    return made;
}

/// `isTold`: the link's diagnostic lines are made, for a log that takes debug entries.
bench::Case flood(std::size_t count, bool isTold) {
    HostLinkOptions options;
    options.signalingURL = std::nullopt;
    options.makeLANChannel = [](const DeviceIdentity&, ByteSpan, ByteSpan) {
        return std::make_unique<QuietChannel>();
    };
    return [announced = services(count), options, isTold](benchmark::State& state) {
        // The link's trace marks would fill standard error.
        setLogSink([](const LogEntry&) {}, isTold);
        for (auto _ : state) {
            // What a link costs to make and start is the same for few and many.
            state.PauseTiming();
            ManualScheduler scheduler;
            FakeNetwork network(scheduler);
            const auto link = HostLink::make(scheduler, network,
                                             {.hostIdentityPublicKey = Bytes(33, 2),
                                              .hostFingerprint = std::string(64, 'a'),
                                              .deviceId = Bytes(16, 0xab)},
                                             DeviceIdentity(NoHandle{}), "2.3.0", {},
                                             testing::noPictures(), options);
            link->start();
            scheduler.runUntilIdle();
            auto& browser = *network.browsers.back();
            state.ResumeTiming();
            for (const NetworkEndpoint& service : announced) {
                browser.reportChanges({{service, true}});
                scheduler.runUntilIdle();
            }
            link->stop();
        }
        state.SetItemsProcessed(state.iterations() * announced.size());
    };
}

} // namespace

int main() {
    constexpr std::size_t few = 250;
    constexpr std::size_t many = 1000;
    const auto medians = bench::medians({{"few", flood(few, false)},
                                         {"many", flood(many, false)},
                                         {"few told", flood(few, true)},
                                         {"many told", flood(many, true)}});
    // Each announcement of many costs at most half again as much as one of few.
    bench::reportAtMost("discovery_flood_growth",
                        (medians.at("many") / many) / (medians.at("few") / few), 1.5);
    bench::reportAtMost("discovery_flood_growth_told",
                        (medians.at("many told") / many) / (medians.at("few told") / few), 1.5);
}
