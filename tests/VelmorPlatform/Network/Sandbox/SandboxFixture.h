#pragma once

#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "ffi/device_channel.h"
#include "ffi/device_identity.h"
#include "ffi/pairing.h"
#include "peer/StandIn.h"
#include "support/NetworkSandbox.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace velmor::testing {

/// The stand-in host as it serves in the network sandbox, a phone's device channel paired with
/// it, and the machine's network objects.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX();
        host.call("add_device", {{"device_id", StandIn::hex(deviceId)},
                                 {"public_key", StandIn::hex(identity->public_key())}});
        hostFacts = host.call("host");
    }

    /// A device channel that reconnects to the stand-in.
    std::shared_ptr<core::ffi::DeviceChannel> reconnect() {
        return core::ffi::DeviceChannel::reconnect(
                   identity, StandIn::bytes(hostFacts["public_key"]), deviceId, "Phone")
            .value();
    }

    /// Everything that the channel has to send now.
    static std::vector<Bytes> outbound(core::ffi::DeviceChannel& channel) {
        std::vector<Bytes> frames;
        while (auto frame = channel.next_outbound().value())
            frames.push_back(std::move(*frame));
        return frames;
    }

    static bool isEstablished(core::ffi::DeviceChannel& channel) {
        while (auto event = channel.next_event()) {
            if (std::holds_alternative<core::ffi::DeviceChannelEvent::Established>(*event))
                return true;
        }
        return false;
    }

    /// The host's view of its connection over `route`, once it has one.
    StandIn::Json hostConnection(const std::string& route) {
        for (const auto& connection : host.call("connections")) {
            if (connection.value("route", "") == route)
                return connection;
        }
        return nullptr;
    }

    std::string fingerprint() const { return hostFacts["fingerprint"]; }

    EventLoopScheduler scheduler;
    LinuxNetwork network{scheduler};
    StandIn host;
    StandIn::Json hostFacts;
    TemporaryFolder folder;
    std::shared_ptr<core::ffi::DeviceIdentity> identity =
        *core::ffi::DeviceIdentity::load_or_generate(folder.path("key"));
    Bytes deviceId = *core::ffi::generate_device_id();
};

} // namespace velmor::testing
