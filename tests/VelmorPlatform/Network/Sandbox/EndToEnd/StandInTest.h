#pragma once

#include "VelmorCoreFFI/DeviceIdentity.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "peer/StandIn.h"
#include "support/NetworkSandbox.h"
#include "support/NoPictureCache.h"
#include "support/SecretSearch.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmor::testing {

/// A phone's link to a paired host over the LAN alone, without signaling; the relay has tests of
/// its own.
inline std::shared_ptr<HostLink> lanLink(Scheduler& scheduler, Network& network,
                                         const PairedHost& paired, DeviceIdentity identity,
                                         const HostLink::Callbacks& callbacks) {
    HostLink::Options options;
    options.signalingURL = std::nullopt;
    return HostLink::make(scheduler, network, paired, std::move(identity), "2.3.0", callbacks,
                          noPictures(), options);
}

/// Whether the link is connected and its session can carry frames.
inline bool isLive(const HostLink& link) {
    return link.connectionStatus().presence() == HostPresence::connected &&
           link.isTransportWritable();
}

/// The stand-in host as it serves in the network sandbox, the machine's network, and the identity
/// of a phone about to pair with the host. The links write their diagnostic trail to standard
/// error, as an application does that lets its users hand it over, so that a failing test shows
/// it. After each test, neither side's key nor the relay's password stands in what the process
/// wrote to standard error, the trail included.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX();
        LinkDiag::setOutputs({.standardError = true});
    }

    void TearDown() override {
        if (IsSkipped())
            return;
        LinkDiag::setOutputs({});
        std::vector<std::string> secrets = sandboxSecrets();
        addSpellings(secrets,
                     {host.identityKey(),
                      toBytes(Files::read(folder.path("device-identity"), SIZE_MAX).value())});
        EXPECT_THAT(secretsIn(standardError.text(), secrets), ::testing::IsEmpty());
    }

    /// Registers the phone's device with the host, and gives the host as the phone keeps it.
    PairedHost pairWithHost() {
        const Bytes deviceId(16, 0x5a);
        host.call("add_device", {{"device_id", StandIn::hex(deviceId)},
                                 {"public_key", StandIn::hex(identity.publicKey())}});
        const auto facts = host.call("host");
        return {.hostIdentityPublicKey = StandIn::bytes(facts["public_key"]),
                .hostFingerprint = facts["fingerprint"],
                .deviceId = deviceId};
    }

    EventLoopScheduler scheduler;
    LinuxNetwork network{scheduler};
    StandIn host;
    /// Starts after the stand-in, whose own logs may well hold secrets.
    StandardErrorCapture standardError;
    TemporaryFolder folder;
    DeviceIdentity identity = DeviceIdentity::loadOrGenerate(folder.path("device-identity"));
};

} // namespace velmor::testing
