// Discovery, paths and TCP against the stand-in host in the network sandbox.

#include "SandboxFixture.h"

#include "VelmorPlatform/Linux/Network/AvahiConnection.h"
#include "support/PortStall.h"

#include <gmock/gmock.h>

#include <set>

namespace velmor::testing {
namespace {

using ::testing::UnorderedElementsAre;
using State = TCPConnection::State;

class LANTest : public SandboxTest {
protected:
    /// The name under which the stand-in advertises itself: its machine's, then its fingerprint's.
    std::string serviceName() {
        if (!name_.empty())
            return name_;
        const auto browser = network.makeServiceBrowser("_velmor._tcp");
        browser->onResults = [&](auto found) {
            if (!found.empty())
                name_ = std::get<NetworkEndpoint::Service>(found[0]).name;
        };
        browser->start();
        EXPECT_TRUE(waitUntil([&] { return !name_.empty(); }));
        EXPECT_TRUE(name_.ends_with("-" + fingerprint().substr(0, 8))) << name_;
        return name_;
    }

private:
    std::string name_;
};

TEST_F(LANTest, SeesTheHostOnceOverBothIPVersionsAndSeesItLeave) {
    const auto browser = network.makeServiceBrowser("_velmor._tcp");
    std::vector<ServiceBrowser::State> states;
    std::optional<std::vector<NetworkEndpoint>> results;
    browser->onState = [&](auto state) { states.push_back(state); };
    browser->onResults = [&](auto found) { results = found; };
    browser->start();

    ASSERT_TRUE(waitUntil([&] { return results && !results->empty(); }));
    const NetworkEndpoint advertised =
        NetworkEndpoint::Service{serviceName(), "_velmor._tcp", "local"};
    EXPECT_EQ(*results, std::vector{advertised});
    EXPECT_EQ(states, std::vector{ServiceBrowser::State::ready});

    host.call("set_advertised", {{"advertised", false}});
    ASSERT_TRUE(waitUntil([&] { return results->empty(); }));
    host.call("set_advertised", {{"advertised", true}});
    ASSERT_TRUE(waitUntil([&] { return results->size() == 1; }));
}

TEST_F(LANTest, TellsEachChangeAloneAmongManyResults) {
    const NetworkEndpoint advertised =
        NetworkEndpoint::Service{serviceName(), "_velmor._tcp", "local"};
    host.call("set_neighbours", {{"count", 40}});
    const auto browser = network.makeServiceBrowser("_velmor._tcp");
    std::set<std::string> seen;
    std::vector<ServiceBrowser::Change> last;
    browser->onChanges = [&](std::vector<ServiceBrowser::Change> changes) {
        for (const auto& [endpoint, isAdded] : changes) {
            EXPECT_EQ(seen.contains(endpoint.description()), !isAdded) << endpoint.description();
            if (isAdded)
                seen.insert(endpoint.description());
            else
                seen.erase(endpoint.description());
        }
        last = std::move(changes);
    };
    browser->start();
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 41; }));

    // The host leaves and comes back: each report tells that alone.
    host.call("set_advertised", {{"advertised", false}});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 40; }));
    EXPECT_EQ(last, (std::vector<ServiceBrowser::Change>{{advertised, false}}));
    host.call("set_advertised", {{"advertised", true}});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 41; }));
    EXPECT_EQ(last, (std::vector<ServiceBrowser::Change>{{advertised, true}}));
}

TEST_F(LANTest, WaitsForAMissingDaemonAndBrowsesOnceItIsBack) {
    // The sandbox started this daemon; its own command ends it.
    ASSERT_EQ(::system("avahi-daemon --kill && while avahi-daemon --check; do sleep 0.05; done"),
              0);
    const auto browser = network.makeServiceBrowser("_velmor._tcp");
    std::vector<ServiceBrowser::State> states;
    browser->onState = [&](auto state) { states.push_back(state); };
    browser->start();
    ASSERT_TRUE(waitUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states, std::vector{ServiceBrowser::State::waiting});

    const std::string folder = std::getenv("VELMOR_SANDBOX");
    ASSERT_EQ(::system(("avahi-daemon --daemonize --no-drop-root --no-chroot --no-rlimits --file " +
                        folder + "/avahi.conf")
                           .c_str()),
              0);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states.back(), ServiceBrowser::State::ready);
    ASSERT_EQ(::system("avahi-daemon --kill"), 0);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back(), ServiceBrowser::State::waiting);
}

TEST_F(LANTest, ResolvesTheHostToEachAddressAndKeepsTheIPv6Scope) {
    AvahiConnection avahi(scheduler);
    std::optional<ServiceResolution> resolution;
    std::shared_ptr<void> handle;
    ASSERT_TRUE(waitUntil([&] {
        if (!handle && avahi.client())
            handle = avahi.resolve({serviceName(), "_velmor._tcp", "local"},
                                   [&](auto found) { resolution = found; });
        return resolution.has_value();
    }));
    const std::uint16_t port = hostFacts["port"];
    ASSERT_TRUE(*resolution) << resolution->error();
    EXPECT_THAT(**resolution,
                UnorderedElementsAre(NetworkEndpoint::HostPort{"192.0.2.1", port},
                                     NetworkEndpoint::HostPort{"fe80::1%lan0", port}));
}

TEST_F(LANTest, ReconnectsToTheHostOverTCPToTheServiceThatItAdvertises) {
    const TCPOptions options{.keepalive = {{.idle = 15s, .interval = 5s, .count = 3}}};
    const auto connection = network.makeTCPConnection(
        NetworkEndpoint::Service{serviceName(), "_velmor._tcp", "local"}, options);
    const auto device = reconnect();
    bool established = false;
    std::function<void()> receive = [&] {
        connection->receive(65536, [&](TCPConnection::Received received) {
            ASSERT_FALSE(received.error) << *received.error;
            ASSERT_TRUE(device->receive_bytes(received.data));
            for (Bytes& frame : outbound(*device))
                connection->send(std::move(frame));
            established = established || isEstablished(*device);
            if (!received.isComplete)
                receive();
        });
    };
    connection->onState = [&](State state) {
        if (state != State::ready)
            return;
        for (Bytes& frame : outbound(*device))
            connection->send(std::move(frame));
        receive();
    };
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return established; }));
    EXPECT_EQ(connection->remoteEndpoint(),
              NetworkEndpoint(NetworkEndpoint::HostPort{"192.0.2.1", hostFacts["port"]}));
    EXPECT_TRUE(waitUntil([&] {
        const auto seen = hostConnection("lan");
        return seen != nullptr && seen["established"] == true;
    }));
}

TEST_F(LANTest, FailsWhenTheHostRefusesAndWaitsWhenThereIsNoRoute) {
    host.call("set_lan", {{"listening", false}});
    const auto refused =
        network.makeTCPConnection(NetworkEndpoint::HostPort{"192.0.2.1", hostFacts["port"]}, {});
    std::vector<State> states;
    refused->onState = [&](State state) { states.push_back(state); };
    refused->start();
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector{State::preparing, State::failed}));

    // Nothing routes to this network, until an address on it appears.
    const auto unrouted =
        network.makeTCPConnection(NetworkEndpoint::HostPort{"198.51.100.9", 9}, {});
    states.clear();
    unrouted->onState = [&](State state) { states.push_back(state); };
    ::system("ip route del default");
    unrouted->start();
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector{State::preparing, State::waiting}));
    ASSERT_EQ(::system("ip address add 198.51.100.1/24 dev lan0"), 0);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 4; }));
    EXPECT_EQ(states[2], State::preparing);
}

TEST_F(LANTest, TellsOfPathChangesAndOfAConnectionWhoseAddressWentAway) {
    const auto monitor = network.makePathMonitor();
    std::vector<NetworkPathStatus> updates;
    monitor->onUpdate = [&](auto status) { updates.push_back(status); };
    monitor->start();
    ASSERT_TRUE(waitUntil([&] { return updates.size() == 1; }));
    EXPECT_EQ(updates[0], (NetworkPathStatus{.isSatisfied = true, .usesWiredEthernet = true}));

    ASSERT_EQ(::system("ip address add 198.51.100.1/24 dev lan1"), 0);
    const auto connection =
        network.makeTCPConnection(NetworkEndpoint::HostPort{"192.0.2.1", hostFacts["port"]}, {});
    std::vector<bool> viability;
    connection->onViability = [&](bool viable) { viability.push_back(viable); };
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));
    ASSERT_TRUE(waitUntil([&] { return updates.size() >= 2; }));

    // Every address goes; the path is then unsatisfied, and the connection isn't viable.
    ASSERT_EQ(::system("ip address flush dev lan0 && ip address flush dev lan1"), 0);
    ASSERT_TRUE(waitUntil([&] { return !updates.back().isSatisfied && !viability.empty(); }));
    EXPECT_EQ(viability, std::vector{false});
    ASSERT_EQ(::system("ip address add 192.0.2.1/24 dev lan0"), 0);
    ASSERT_TRUE(waitUntil([&] { return updates.back().isSatisfied && viability.size() == 2; }));
    EXPECT_EQ(viability.back(), true);
}

TEST_F(LANTest, ReportsAConnectionWhoseBytesGoUnacknowledgedAsWaitingAndFailsItAfterItsKeepalive) {
    // A keepalive of a short span, which unacknowledged bytes get as a silent host does.
    const TCPOptions options{.keepalive = {{.idle = 10s, .interval = 1s, .count = 5}}};
    const std::uint16_t port = hostFacts["port"];
    struct Dialled {
        std::unique_ptr<TCPConnection> connection;
        std::vector<State> states;
    };
    const auto dial = [&](Dialled& dialled) {
        dialled.connection =
            network.makeTCPConnection(NetworkEndpoint::HostPort{"192.0.2.1", port}, options);
        dialled.connection->onState = [&](State state) { dialled.states.push_back(state); };
        dialled.connection->start();
        ASSERT_TRUE(waitUntil([&] { return dialled.connection->state() == State::ready; }));
        // As the link does, it waits for the host all the while.
        dialled.connection->receive(1, [](TCPConnection::Received) {});
    };
    const auto greetIntoTheStall = [&](Dialled& dialled) {
        for (Bytes& frame : outbound(*reconnect()))
            dialled.connection->send(std::move(frame));
        ASSERT_TRUE(waitUntil([&] { return dialled.connection->state() != State::ready; }));
    };

    // One that stalls for a moment is ready again once the host acknowledges what it sent.
    Dialled moving;
    dial(moving);
    std::optional<PortStall> stall(port);
    greetIntoTheStall(moving);
    stall->lift();
    ASSERT_TRUE(waitUntil([&] { return moving.connection->state() == State::ready; }));
    EXPECT_EQ(moving.states,
              (std::vector{State::preparing, State::ready, State::waiting, State::ready}));

    // One that stays stalled fails.
    Dialled stuck;
    dial(stuck);
    stall.emplace(port);
    greetIntoTheStall(stuck);
    ASSERT_TRUE(waitUntil([&] { return stuck.connection->state() == State::failed; }));
    EXPECT_EQ(stuck.states,
              (std::vector{State::preparing, State::ready, State::waiting, State::failed}));
}

TEST_F(LANTest, TellsOnceTheHostHasAcknowledgedWhatWasSentIntoAStall) {
    const std::uint16_t port = hostFacts["port"];
    const auto connection = network.makeTCPConnection(NetworkEndpoint::HostPort{"192.0.2.1", port},
                                                      {.keepalive = {{15s, 5s, 3}}});
    int acknowledgements = 0;
    connection->onAcknowledged = [&] { ++acknowledgements; };
    connection->start();
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::ready; }));
    connection->receive(1, [](TCPConnection::Received) {});
    EXPECT_TRUE(connection->isAcknowledged());

    PortStall stall(port);
    for (Bytes& frame : outbound(*reconnect()))
        connection->send(std::move(frame));
    ASSERT_TRUE(waitUntil([&] { return connection->state() == State::waiting; }));
    EXPECT_FALSE(connection->isAcknowledged());
    EXPECT_EQ(acknowledgements, 0);

    stall.lift();
    ASSERT_TRUE(waitUntil([&] { return acknowledgements > 0; }));
    EXPECT_TRUE(connection->isAcknowledged());
    EXPECT_EQ(connection->state(), State::ready);
}

} // namespace
} // namespace velmor::testing
