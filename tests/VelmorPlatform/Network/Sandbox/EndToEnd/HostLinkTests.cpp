// The host link over this machine's real transports, against the stand-in in the sandbox.

#include "VelmorCoreFFI/DeviceIdentity.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmor::testing {
namespace {

std::shared_ptr<HostPictureCaching> noPictures() {
    struct NoPictures final : HostPictureCaching {
        std::optional<Bytes> picture(std::string_view) const override { return {}; }
        std::optional<Bytes> cachedImageHash(std::string_view) const override { return {}; }
        bool store(ByteSpan, ByteSpan, std::string_view) override { return false; }
        void delete_(std::string_view) override {}
        void pruneAllExcept(const std::set<std::string>&) override {}
    };
    return std::make_shared<NoPictures>();
}

class HostLinkOverRealStacks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VELMOR_SANDBOX"))
            GTEST_SKIP() << "runs only in the network sandbox";
    }

    std::shared_ptr<HostLink> makeLink() {
        const Bytes deviceId(16, 0x5a);
        host.call("add_device", {{"device_id", StandIn::hex(deviceId)},
                                 {"public_key", StandIn::hex(identity.publicKey())}});
        const auto facts = host.call("host");
        const PairedHost paired{.hostIdentityPublicKey = StandIn::bytes(facts["public_key"]),
                                .hostFingerprint = facts["fingerprint"],
                                .deviceId = deviceId};
        HostLink::Options options;
        options.signalingURL = facts["signaling_url"].get<std::string>();
        HostLink::Callbacks callbacks;
        callbacks.onPresence = [this](HostPresence presence) { presences.push_back(presence); };
        return HostLink::make(scheduler, network, paired, std::move(identity), "2.3.0", callbacks,
                              noPictures(), options);
    }

    bool isConnectedBy(const HostLink& link, HostConnectionRoute route) {
        return link.connectionStatus().presence() == HostPresence::connected &&
               link.connectionStatus().route() == route;
    }

    EventLoopScheduler scheduler;
    LinuxNetwork network{scheduler};
    StandIn host;
    TemporaryFolder folder;
    DeviceIdentity identity = DeviceIdentity::loadOrGenerate(folder.path("device-identity"));
    std::vector<HostPresence> presences;
};

TEST_F(HostLinkOverRealStacks, ConnectsOverTheLAN) {
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::lan); }));
    link->stop();
}

TEST_F(HostLinkOverRealStacks, ConnectsOverTheRelayWhenTheHostIsNotAdvertised) {
    host.call("set_advertised", {{"advertised", false}});
    const auto link = makeLink();
    link->setForeground(true);
    link->start();
    ASSERT_TRUE(waitUntil([&] { return isConnectedBy(*link, HostConnectionRoute::relay); }));
    link->stop();
}

} // namespace
} // namespace velmor::testing
