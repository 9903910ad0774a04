#include "SessionHost.h"

#include "VelmorKit/Link/Session/ConnectionLifecycle.h"

#include <gmock/gmock.h>

#include <set>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using State = SessionClient::State;

/// A session client whose transports write straight into a host.
struct Session {
    struct Line {
        bool writes = true;
        /// The writer lets go of the client, as an owner that drops its link while writing.
        bool dropsClient = false;
        int closes = 0;
    };

    Session() {
        client->onTransportReady = [this](std::uint64_t id) { ready.push_back(id); };
        client->onWritableChanged = [this](bool writable) { writability.push_back(writable); };
        client->onCompatibility = [this](const ProtocolCompatibility& verdict) {
            verdicts.push_back(verdict.kind);
        };
    }

    void add(std::uint64_t id) {
        client->connect(
            id,
            [this, id](ByteSpan bytes, FrameDelivery delivery) {
                deliveries.emplace_back(decodeFrame(bytes).body.index(), delivery);
                host.take(id, bytes);
                if (lines[id].dropsClient)
                    client.reset();
                return lines[id].writes;
            },
            [this, id] { ++lines[id].closes; });
    }

    /// Delivers what the host wrote, and keeps the frames that the client let through.
    void pump() {
        while (!host.outbox.empty()) {
            const auto written = std::move(host.outbox.front());
            host.outbox.pop_front();
            if (client->receive(written.bytes, written.transport))
                delivered.push_back(decodeFrame(written.bytes));
        }
    }

    void open(std::uint64_t id = 1) {
        add(id);
        pump();
    }

    testing::SessionHost host;
    std::map<std::uint64_t, Line> lines;
    int defaultCloses = 0;
    std::shared_ptr<SessionClient> client = std::make_shared<SessionClient>(
        "00112233445566778899aabbccddeeff", "2.3.0", std::make_unique<ClientTerminalAttachment>(),
        [](ByteSpan, FrameDelivery) { return false; }, [this] { ++defaultCloses; });
    std::vector<std::uint64_t> ready;
    std::vector<bool> writability;
    std::vector<ProtocolCompatibilityKind> verdicts;
    std::vector<WireFrame> delivered;
    /// What each transport was told of each frame, with the index of its body.
    std::vector<std::pair<std::size_t, FrameDelivery>> deliveries;
};

TEST(SessionClient, GreetsOpensAndNumbersEveryFrameOnce) {
    Session session;
    session.open();

    const auto hello = session.host.bodies<Hello>();
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0],
              (Hello{10, "00112233445566778899aabbccddeeff", "2.3.0", 10, 10, true, true}));
    EXPECT_THAT(session.host.sequences(), ElementsAre(1, 2));
    ASSERT_TRUE(holds<State::Connected>(session.client->state()));
    EXPECT_EQ(std::get<State::Connected>(session.client->state()).host,
              testing::SessionHost::compatibleGreeting().host);
    EXPECT_THAT(session.ready, ElementsAre(1));
    EXPECT_THAT(session.writability, ElementsAre(false, true));
    EXPECT_THAT(session.verdicts, ElementsAre(ProtocolCompatibilityKind::compatible));
    EXPECT_TRUE(session.client->decisionRelaySupported());
    EXPECT_EQ(session.client->commandTransportId(), 1u);

    // A failed write still uses up its number.
    session.lines[1].writes = false;
    EXPECT_EQ(session.client->send(FrameBody::BrowseRoots{}), std::nullopt);
    session.lines[1].writes = true;
    EXPECT_EQ(session.client->send(FrameBody::BrowseRoots{}), 4u);
    EXPECT_EQ(session.client->send(FrameBody::ForegroundResumeComplete{}), std::nullopt);
    EXPECT_EQ(session.client->nextSeq(), 5u);

    // The host's output reaches the owner; its handshake frames never do.
    session.host.writeToSession(CatalogSnapshot{.snapshotSeq = 7});
    session.host.writeToSession(SessionReady{});
    session.pump();
    ASSERT_EQ(session.delivered.size(), 1u);
    EXPECT_TRUE(holds<CatalogSnapshot>(session.delivered[0].body));
}

TEST(SessionClient, RefusesFramesOfTransportsItDoesNotKnow) {
    Session session;
    session.open();
    const Bytes snapshot = encodeFrame({9, CatalogSnapshot{}});
    EXPECT_FALSE(session.client->receive(snapshot, 2));
    EXPECT_TRUE(session.client->receive(snapshot, 1));
    EXPECT_FALSE(session.client->receive(bytesOf("not a frame"), 1));
    session.client->disconnect();
    EXPECT_FALSE(session.client->receive(snapshot, 1));
    EXPECT_EQ(session.client->send(FrameBody::BrowseRoots{}), std::nullopt);
}

TEST(SessionClient, AcceptsOnlyCompatibleHosts) {
    struct Case {
        std::uint32_t version, min, max;
    };
    std::set<bool> outcomes;
    for (const Case range : {Case{10, 10, 10}, Case{10, 0, 0}, Case{11, 11, 12}, Case{9, 8, 9}}) {
        Session session;
        session.host.greeting.version = range.version;
        session.host.greeting.supportedProtocolMin = range.min;
        session.host.greeting.supportedProtocolMax = range.max;
        session.open();
        ASSERT_EQ(session.verdicts.size(), 1u);
        const ProtocolCompatibilityKind kind = session.verdicts[0];
        const bool accepted = kind == ProtocolCompatibilityKind::compatible ||
                              kind == ProtocolCompatibilityKind::legacyCompatible;
        SCOPED_TRACE(caseName(kind));
        EXPECT_EQ(holds<State::AwaitingSessionReady>(session.client->state()) ||
                      holds<State::Connected>(session.client->state()),
                  accepted);
        EXPECT_EQ(session.client->state() == State(State::Unreachable{}), !accepted);
        EXPECT_EQ(session.lines[1].closes, accepted ? 0 : 1);
        outcomes.insert(accepted);
    }
    EXPECT_EQ(outcomes.size(), 2u);
}

TEST(SessionClient, OffersAnOldHostItsUpdateAndNothingElse) {
    Session session;
    session.host.greets = false;
    session.add(1);
    const ErrorFrame tooOld{.inReplyTo = 1,
                            .code = ErrorCode::incompatible,
                            .incompatibleReason = IncompatibleReason::daemonTooOld,
                            .supportedProtocolMin = 8,
                            .supportedProtocolMax = 9,
                            .maintenanceUpdateSupported = true};
    session.host.write(1, tooOld);
    session.pump();
    ASSERT_THAT(session.verdicts, ElementsAre(ProtocolCompatibilityKind::daemonTooOld));
    EXPECT_TRUE(holds<State::AwaitingSessionReady>(session.client->state()));
    EXPECT_TRUE(session.client->canSendMaintenanceUpdate());
    EXPECT_EQ(session.client->send(FrameBody::BrowseRoots{}), std::nullopt);
    EXPECT_EQ(session.client->send(FrameBody::UpdateDaemon{}), 2u);

    session.host.write(1, Ack{.inReplyTo = 2});
    session.host.write(1, ErrorFrame{.inReplyTo = 2, .code = ErrorCode::refused});
    session.pump();
    EXPECT_EQ(session.delivered.size(), 2u);

    session.host.write(1, CatalogSnapshot{});
    session.pump();
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
    EXPECT_EQ(session.lines[1].closes, 1);
}

TEST(SessionClient, TellsThePresenceOnlyToAHostThatRelaysDecisions) {
    for (const bool relays : {false, true}) {
        SCOPED_TRACE(relays ? "relays decisions" : "does not relay decisions");
        Session session;
        session.host.greeting.decisionRelaySupported = relays;
        session.open();
        session.client->setForeground(true);
        session.client->setForeground(true);
        EXPECT_EQ(session.host.bodies<ClientPresence>().size(), relays ? 1u : 0u);
        session.client->setForeground(false);
        EXPECT_EQ(session.host.bodies<ClientPresence>().size(), relays ? 2u : 0u);
    }
}

TEST(SessionClient, HandsTheSessionToACandidateWithBarrierAndCommit) {
    Session session;
    session.open();
    session.client->setForeground(true);
    ASSERT_EQ(session.host.bodies<ClientPresence>().size(), 1u);
    EXPECT_EQ(session.client->presenceTransportId(), 1u);

    session.add(2);
    // The presence is withdrawn from the old transport before the candidate is greeted.
    EXPECT_THAT(session.host.bodies<ClientPresence>(),
                ElementsAre(ClientPresence{true}, ClientPresence{false}));
    EXPECT_FALSE(session.client->locallyForeground());
    session.pump();

    EXPECT_THAT(session.ready, ElementsAre(1, 2));
    EXPECT_EQ(session.client->commandTransportId(), 2u);
    EXPECT_EQ(session.host.sessionTransport(), 2u);
    EXPECT_EQ(session.host.generation(), 2u);
    EXPECT_EQ(session.lines[1].closes, 0);
    EXPECT_EQ(session.host.bodies<TransportCommit>().size(), 1u);
    EXPECT_EQ(session.host.received.back().first, 2u);
    // No presence reaches the candidate until the owner asks again.
    EXPECT_EQ(session.host.bodies<ClientPresence>().size(), 2u);

    // One counter for the whole session, across transports.
    const auto numbers = session.host.sequences();
    for (std::size_t index = 0; index < numbers.size(); ++index)
        EXPECT_EQ(numbers[index], index + 1);

    // The old transport was dropped from the session.
    EXPECT_FALSE(session.client->receive(encodeFrame({50, CatalogSnapshot{}}), 1));
}

// What goes whatever the writability is never refused for want of room, and the presence only as
// its latest value; the rest may be.
TEST(SessionClient, TellsEachTransportWhichFramesMustGo) {
    Session session;
    session.open();
    session.client->setForeground(true);
    ASSERT_TRUE(session.client->completeForegroundResume());
    const auto route = session.client->beginTerminal("pane-1", 1, 24, 80);
    ASSERT_TRUE(route);
    ASSERT_TRUE(session.client->endTerminal(*route));
    ASSERT_TRUE(session.client->send(FrameBody::BrowseRoots{}));
    session.open(2);
    ASSERT_EQ(session.client->commandTransportId(), 2u);

    const std::pair<FrameBody, FrameDelivery> expected[] = {
        {Hello{}, FrameDelivery::always},
        {SessionOpen{}, FrameDelivery::always},
        {TransportCommit{}, FrameDelivery::always},
        {ClientPresence{}, FrameDelivery::latestOnly},
        {FrameBody::ForegroundResumeComplete{}, FrameDelivery::always},
        {Unsubscribe{}, FrameDelivery::always},
        {Subscribe{}, FrameDelivery::refusable},
        {FrameBody::BrowseRoots{}, FrameDelivery::refusable},
    };
    for (const auto& [body, delivery] : expected) {
        SCOPED_TRACE(body.index());
        std::set<FrameDelivery> told;
        for (const auto& [index, given] : session.deliveries) {
            if (index == body.index())
                told.insert(given);
        }
        EXPECT_THAT(told, ElementsAre(delivery));
    }
}

TEST(SessionClient, ClosesEveryTransportOnceForAnUntrustedHost) {
    Session session;
    session.open();
    session.host.confirmsHandoffs = false;
    session.host.greets = false;
    session.add(2);
    // A SessionReady before the transport's HelloAck is a violation.
    session.host.write(2, SessionReady{});
    session.pump();
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
    EXPECT_EQ(session.lines[1].closes, 1);
    EXPECT_EQ(session.lines[2].closes, 1);
    EXPECT_EQ(session.defaultCloses, 0);
    EXPECT_EQ(session.writability.back(), false);

    // A closed client does nothing more, and never registers again.
    session.add(3);
    EXPECT_EQ(session.host.bodies<Hello>().size(), 2u);
    session.client->disconnect();
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
}

TEST(SessionClient, ClosesWithItsOwnCloserWhenNoTransportIsLeft) {
    Session session;
    session.client->connect(); // Its own writer fails the Hello.
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
    EXPECT_EQ(session.defaultCloses, 1);
}

TEST(SessionClient, ClosesWhenTheHostClaimsTheForegroundCompletion) {
    Session session;
    session.open();
    session.host.writeToSession(FrameBody::ForegroundResumeComplete{});
    session.pump();
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
    EXPECT_EQ(session.lines[1].closes, 1);
}

TEST(SessionClient, ReportsTheLossOfTheSessionsOnlyTransport) {
    Session session;
    session.open();
    EXPECT_TRUE(session.client->transportLost(1));
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
    EXPECT_EQ(session.lines[1].closes, 0);
}

TEST(SessionClient, OutlivesAWriterThatDropsTheLastReference) {
    // Each call still has work to do after its write, which lets go of the client.
    struct Road {
        std::string name;
        std::function<void(Session&)> prepare;
        std::function<std::optional<std::uint64_t>(SessionClient&)> call;
        std::function<std::size_t(const testing::SessionHost&)> written;
    };
    std::optional<TerminalAttachmentRoute> route;
    const std::vector<Road> roads{
        {"the foreground completion", [](Session& session) { session.client->setForeground(true); },
         [](SessionClient& client) { return client.completeForegroundResume(); },
         [](const testing::SessionHost& host) {
             return host.bodies<FrameBody::ForegroundResumeComplete>().size();
         }},
        {"a history read",
         [&](Session& session) {
             const auto begun = session.client->beginTerminal("pane-1", 1, 24, 80);
             ASSERT_TRUE(begun);
             route = *begun;
             const std::uint64_t subscribed = session.host.sequences().back();
             session.client->acceptTerminalFrame(
                 {1,
                  TerminalAttached{subscribed, route->paneId, route->epoch, route->attachmentId}});
             session.client->acceptTerminalFrame(
                 {2, TerminalOutput{route->paneId, route->epoch, route->attachmentId, 1, 24, 80,
                                    true, Bytes{'$'}}});
             session.client->acceptTerminalFrame(
                 {3, TerminalViewport{subscribed, route->paneId, route->epoch, route->attachmentId,
                                      0, 100, 24}});
         },
         [&](SessionClient& client) { return client.sendTerminalHistory(route.value()); },
         [](const testing::SessionHost& host) {
             return host.bodies<TerminalHistoryRequest>().size();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Session session;
        session.open();
        road.prepare(session);
        session.lines[1].dropsClient = true;
        SessionClient* const client = session.client.get();
        EXPECT_TRUE(road.call(*client));
        EXPECT_FALSE(session.client);
        EXPECT_EQ(road.written(session.host), 1u);
    }
}

TEST(SessionClient, RunsTerminalCallsThroughTheGuard) {
    Session session;
    EXPECT_FALSE(session.client->beginTerminal("pane-1", 1, 24, 80));
    session.open();

    const auto route = session.client->beginTerminal("pane-1", 1, 24, 80);
    ASSERT_TRUE(route);
    const auto subscribes = session.host.bodies<Subscribe>();
    ASSERT_EQ(subscribes.size(), 1u);
    EXPECT_EQ(subscribes[0].paneId, "pane-1");
    EXPECT_EQ(route->attachmentId, subscribes[0].attachmentId);

    EXPECT_EQ(session.client->sendTerminalScroll(*route, 0), std::nullopt);
    EXPECT_EQ(session.client->acceptTerminalFrame({9, CatalogSnapshot{}}), std::nullopt);

    // Ending a pending attachment sends the Unsubscribe that cancels it.
    const auto ended = session.client->endTerminal(*route);
    EXPECT_TRUE(ended);
    EXPECT_EQ(session.host.bodies<Unsubscribe>().size(), 1u);
    EXPECT_TRUE(holds<State::Connected>(session.client->state()));
}

TEST(SessionClient, RefusesAFifthTerminalAloneAndClosesForABrokenContract) {
    Session session;
    session.open();
    std::vector<TerminalAttachmentRoute> open;
    for (int pane = 1; pane <= 4; ++pane) {
        const auto route = session.client->beginTerminal("pane-" + std::to_string(pane), 1, 24, 80);
        ASSERT_TRUE(route);
        open.push_back(*route);
    }

    // A fifth is refused and goes nowhere; the session stays, and so do the four.
    EXPECT_EQ(session.client->beginTerminal("pane-1", 1, 24, 80),
              std::unexpected(TerminalAttachRefusal::tooManyTerminals));
    EXPECT_EQ(session.host.bodies<Subscribe>().size(), 4u);
    EXPECT_TRUE(holds<State::Connected>(session.client->state()));
    EXPECT_EQ(session.lines[1].closes, 0);

    // Ending one makes room for it.
    ASSERT_TRUE(session.client->endTerminal(open[0]));
    EXPECT_TRUE(session.client->beginTerminal("pane-1", 1, 24, 80));

    // A size out of bounds breaks the contract, which still ends the session.
    ASSERT_TRUE(session.client->endTerminal(open[1]));
    EXPECT_EQ(session.client->beginTerminal("pane-2", 1, 0, 80),
              std::unexpected(TerminalAttachRefusal::unavailable));
    EXPECT_EQ(session.client->state(), State(State::Closed{}));
    EXPECT_EQ(session.lines[1].closes, 1);
}

TEST(ConnectionLifecycle, GreetsOncePerForegroundAndKnowsWhenTheCatalogIsFresh) {
    testing::SessionHost host;
    int closes = 0;
    ConnectionLifecycle lifecycle(
        [&] {
            return std::make_shared<SessionClient>(
                "00112233445566778899aabbccddeeff", "2.3.0",
                std::make_unique<ClientTerminalAttachment>(),
                [&](ByteSpan bytes, FrameDelivery) {
                    host.take(1, bytes);
                    return true;
                },
                [] {});
        },
        [&] { ++closes; });
    const auto pump = [&] {
        while (!host.outbox.empty()) {
            const auto written = std::move(host.outbox.front());
            host.outbox.pop_front();
            lifecycle.receive(written.bytes);
        }
    };

    lifecycle.enterBackground();
    EXPECT_EQ(closes, 0);
    lifecycle.enterForeground();
    lifecycle.enterForeground();
    EXPECT_EQ(host.bodies<Hello>().size(), 1u);

    // Before its SessionReady the client refuses the snapshot.
    lifecycle.receive(encodeFrame({1, CatalogSnapshot{}}));
    EXPECT_FALSE(lifecycle.hasFreshSnapshot());
    pump();
    lifecycle.receive(encodeFrame({9, CatalogEvent{CatalogSnapshot{}}}));
    EXPECT_FALSE(lifecycle.hasFreshSnapshot());
    lifecycle.receive(encodeFrame({10, CatalogSnapshot{}}));
    EXPECT_TRUE(lifecycle.hasFreshSnapshot());

    lifecycle.enterBackground();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(lifecycle.hasFreshSnapshot());
    EXPECT_EQ(lifecycle.client(), nullptr);
    EXPECT_EQ(lifecycle.send(FrameBody::BrowseRoots{}), std::nullopt);

    lifecycle.enterForeground();
    EXPECT_EQ(host.bodies<Hello>().size(), 2u);
    EXPECT_FALSE(lifecycle.hasFreshSnapshot());
}

// The application may end the lifecycle when the client's writability changes, on the way into
// the session or out of it.
TEST(ConnectionLifecycle, MayBeFreedWhenItsClientsWritabilityChanges) {
    for (const bool endsWhen : {true, false}) {
        SCOPED_TRACE(endsWhen ? "writable" : "no longer writable");
        testing::SessionHost host;
        std::unique_ptr<ConnectionLifecycle> lifecycle;
        bool armed = false;
        lifecycle = std::make_unique<ConnectionLifecycle>(
            [&] {
                auto client = std::make_shared<SessionClient>(
                    "00112233445566778899aabbccddeeff", "2.3.0",
                    std::make_unique<ClientTerminalAttachment>(),
                    [&](ByteSpan bytes, FrameDelivery) {
                        host.take(1, bytes);
                        return true;
                    },
                    [] {});
                client->onWritableChanged = [&](bool writable) {
                    if (armed && writable == endsWhen)
                        lifecycle.reset();
                };
                return client;
            },
            [] {});
        lifecycle->enterForeground();
        armed = true;
        while (lifecycle && !host.outbox.empty()) {
            const auto written = std::move(host.outbox.front());
            host.outbox.pop_front();
            lifecycle->receive(written.bytes);
        }
        if (lifecycle)
            lifecycle->enterBackground();
        EXPECT_FALSE(lifecycle);
    }
}

} // namespace
} // namespace velmor
