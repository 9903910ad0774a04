// Pairing over this machine's real transports, against the stand-in in the network sandbox.

#include "VelmorKit/Pairing/DevicePairingIdentity.h"
#include "VelmorKit/Pairing/PairingSession.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "VelmorPlatform/Text.h"
#include "peer/StandIn.h"
#include "support/LogCapture.h"
#include "support/NetworkSandbox.h"
#include "support/ResidentMemory.h"
#include "support/SecretSearch.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

class PairingOverRealStacks : public ::testing::Test {
protected:
    void SetUp() override { VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX(); }

    void TearDown() override {
        if (IsSkipped())
            return;
        // Neither the host's and the phone's keys nor the relay's password reach a log.
        std::vector<std::string> secrets = sandboxSecrets();
        std::ranges::copy(invites, std::back_inserter(secrets));
        addSpellings(
            secrets,
            {host.identityKey(),
             toBytes(Files::read(folder.path("identity/device-identity"), SIZE_MAX).value())});
        EXPECT_THAT(secretsIn(standardError.text() + Text::joined(log.messages, "\n"), secrets),
                    ::testing::IsEmpty());
    }

    /// Starts a session from the stand-in's invite, waits for the words, compares them with the
    /// host's, confirms on both sides and waits for the paired host.
    void pairFrom(const StandIn::Json& offer) {
        addInvite(invites, offer["qr_payload"], offer["manual_code"]);
        const auto loaded = DevicePairingIdentity::loadOrCreate(folder.path("identity"));
        ASSERT_TRUE(loaded);
        std::optional<PairedHost> paired;
        const auto session = PairingSession::fromInvite(
            scheduler, network, offer["qr_payload"].get<std::string>(), loaded->identity,
            loaded->deviceId, unixSeconds(scheduler.wallClock()),
            [&](PairedHost host) { paired = std::move(host); },
            host.call("host")["signaling_url"].get<std::string>());

        ASSERT_TRUE(
            waitUntil([&] { return !holds<PairingPhaseCases::Connecting>(session->phase()); }));
        const auto* awaiting =
            std::get_if<PairingPhaseCases::AwaitingConfirmation>(&session->phase());
        ASSERT_TRUE(awaiting);
        EXPECT_EQ(awaiting->sasWords,
                  host.call("offer")["sas_words"].get<std::vector<std::string>>());

        host.call("confirm_pairing", {{"confirmed", true}});
        session->confirm();
        ASSERT_TRUE(waitUntil([&] { return holds<PairingPhaseCases::Paired>(session->phase()); }));
        ASSERT_TRUE(paired);
        EXPECT_EQ(paired->deviceId, loaded->deviceId);
        EXPECT_EQ(paired->hostFingerprint, offer["host_fingerprint"]);
    }

    EventLoopScheduler scheduler;
    LinuxNetwork network{scheduler};
    StandIn host;
    /// Starts after the stand-in, whose own logs may well hold secrets.
    StandardErrorCapture standardError;
    TemporaryFolder folder;
    LogCapture log;
    /// The texts and codes of the invites used.
    std::vector<std::string> invites;
};

TEST_F(PairingOverRealStacks, PairsOverTheLAN) {
    pairFrom(host.call("invite"));
    EXPECT_TRUE(log.contains("pairing_route_won route=lan"));
}

TEST_F(PairingOverRealStacks, PairsOverTheRendezvousWhenTheHintIsDead) {
    // Nothing listens on the discard port of the sandbox's own address.
    pairFrom(host.call("invite", {{"hint", "192.0.2.1:9"}}));
    EXPECT_TRUE(log.contains("pairing_route_closed route=lan"));
    EXPECT_TRUE(log.contains("pairing_route_won route=rendezvous"));
}

TEST_F(PairingOverRealStacks, FailsOverARendezvousServerThatSendsPingsAndReadsNoPong) {
    // Nothing listens on the discard port of the sandbox's own address.
    const auto offer = host.call("invite", {{"hint", "192.0.2.1:9"}});
    addInvite(invites, offer["qr_payload"], offer["manual_code"]);
    host.call("shape_web", {{"flood", "pings"}});
    const auto loaded = DevicePairingIdentity::loadOrCreate(folder.path("identity"));
    ASSERT_TRUE(loaded);
    const std::size_t before = residentBytes();
    const auto session = PairingSession::fromInvite(
        scheduler, network, offer["qr_payload"].get<std::string>(), loaded->identity,
        loaded->deviceId, unixSeconds(scheduler.wallClock()), [](PairedHost) {},
        host.call("host")["signaling_url"].get<std::string>());
    ASSERT_TRUE(waitUntil([&] {
        return holds<PairingPhaseCases::Failed>(session->phase()) ||
               growthSince(before) > floodGrowthBound;
    }));
    EXPECT_LT(growthSince(before), floodGrowthBound);
    EXPECT_TRUE(holds<PairingPhaseCases::Failed>(session->phase()));
    EXPECT_TRUE(log.contains("the server leaves what is sent unread"));
    EXPECT_TRUE(waitUntil([&] { return host.call("web_flood")["running"] == false; }));
}

} // namespace
} // namespace velmor::testing
