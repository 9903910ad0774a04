#include "PairingDoubles.h"

#include "support/LogCapture.h"
#include "support/ManualScheduler.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using testing::ScriptedChannel;
using testing::ScriptedTransport;
using Phase = PairingSession::Phase;

const std::vector<std::string> words = {"amber", "birch", "cedar", "delta"};

struct SessionFixture : ::testing::Test {
    void build(bool withRendezvous = true, std::optional<Date> deadline = std::nullopt) {
        auto owned = std::make_unique<ScriptedChannel>();
        channel = owned.get();
        channel->credentialOnceEstablished =
            DeviceCredential{.hostIdentityPublicKey = Bytes(33, 2), .deviceId = Bytes(16, 7)};
        ParsedPairingPayload parsed{.hostFingerprint = "ab12cd34",
                                    .expiresAtUnixSeconds =
                                        unixSeconds(scheduler.wallClock()) + 120};
        PairingSession::Routes routes{PairingRouteCases::LAN{"192.0.2.1", 7000}, std::nullopt};
        if (withRendezvous)
            routes.rendezvous = PairingRouteCases::Rendezvous{"wss://velmor.example/v1/pair/x"};
        session = std::make_unique<PairingSession>(
            scheduler, std::move(owned), parsed, parsed.hostFingerprint, "device-fp", routes,
            PairingSession::defaultRendezvousHeadStart, deadline,
            [this](const PairingRoute& route) {
                auto transport = std::make_shared<ScriptedTransport>();
                (holds<PairingRouteCases::LAN>(route) ? lan : rendezvous) = transport;
                return transport;
            },
            [this](PairedHost host) {
                paired.push_back(std::move(host));
                phaseWhenPaired = session->phase();
                if (dropsSessionWhenPaired)
                    session.reset();
            });
    }

    /// Drops the session as soon as a view bound to its phase sees the phase change.
    QPropertyNotifier dropSessionOnChange(std::function<void()> before) {
        shownCase.setBinding([this] { return session ? session->phase().index() : 0; });
        return shownCase.addNotifier([this, before] {
            if (!session)
                return;
            before();
            session.reset();
        });
    }

    /// Opens the LAN route and shows the words.
    void reachWords() {
        lan->open();
        channel->events.push_back(DeviceChannelEvent::PairingSas{words});
        lan->deliver({0x01});
    }

    testing::ManualScheduler scheduler;
    testing::LogCapture log;
    ScriptedChannel* channel = nullptr;
    std::shared_ptr<ScriptedTransport> lan;
    std::shared_ptr<ScriptedTransport> rendezvous;
    std::unique_ptr<PairingSession> session;
    std::vector<PairedHost> paired;
    std::optional<Phase> phaseWhenPaired;
    bool dropsSessionWhenPaired = false;
    /// Which case of the phase a view bound to it shows.
    QProperty<std::size_t> shownCase;
};

TEST_F(SessionFixture, StartsTheRendezvousAfterItsHeadStartUnlessTheLANHasWon) {
    build();
    EXPECT_EQ(lan->starts, 1);
    scheduler.advance(1499ms);
    EXPECT_EQ(rendezvous->starts, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(rendezvous->starts, 1);

    build();
    channel->outbound.push_back({0xAA});
    lan->open();
    scheduler.advance(2s);
    EXPECT_EQ(rendezvous->starts, 0);
    EXPECT_EQ(rendezvous->cancels, 1);
    EXPECT_EQ(lan->sent, std::vector<Bytes>{{0xAA}});
    EXPECT_EQ(log.count("pairing_route_won route=lan"), 1u);
}

TEST_F(SessionFixture, PairsWhenTheUserConfirmsAfterTheHost) {
    build();
    reachWords();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::AwaitingConfirmation{words}));

    // A second set of words changes nothing.
    channel->events.push_back(DeviceChannelEvent::PairingSas{{"w", "x", "y", "z"}});
    lan->deliver({0x02});
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::AwaitingConfirmation{words}));

    channel->hostConfirmed = true;
    session->confirm();
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0], (PairedHost{.hostIdentityPublicKey = Bytes(33, 2),
                                     .hostFingerprint = "ab12cd34",
                                     .deviceId = Bytes(16, 7)}));
    // The host is handed over before the phase says so, and the confirmation still leaves.
    EXPECT_TRUE(holds<PairingPhaseCases::AwaitingConfirmation>(*phaseWhenPaired));
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Paired{}));
    EXPECT_EQ(lan->sent.back(), channel->confirmationFrame);
    EXPECT_GE(lan->cancels, 1);

    session->cancel();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Paired{}));
    // The winner's close after pairing is neither a failure nor logged.
    lan->close();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Paired{}));
    EXPECT_EQ(log.count("pairing_route_closed"), 0u);
}

TEST_F(SessionFixture, MayBeFreedByItsReceiverOfThePairedHost) {
    build();
    reachWords();
    session->confirm();
    ASSERT_TRUE(paired.empty());
    dropsSessionWhenPaired = true;
    channel->establish();
    lan->deliver({0x03});
    EXPECT_EQ(paired.size(), 1u);
    EXPECT_FALSE(session);
}

TEST_F(SessionFixture, AConfirmationAfterAFailureDoesNothing) {
    build();
    reachWords();
    channel->hostConfirmed = true;
    lan->close();
    ASSERT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{PairingEnding::hostClosed}));

    session->confirm();
    EXPECT_TRUE(paired.empty());
    EXPECT_TRUE(channel->decisions.empty());
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{PairingEnding::hostClosed}));
    session->cancel();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{PairingEnding::hostClosed}));
}

TEST_F(SessionFixture, CancellingDuringTheWordsSendsNothingMore) {
    build();
    reachWords();
    const auto sentBefore = lan->sent.size();
    session->cancel();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Cancelled{}));
    EXPECT_EQ(channel->decisions, std::vector<bool>{false});
    EXPECT_EQ(lan->sent.size(), sentBefore);
    EXPECT_GE(lan->cancels, 1);
}

TEST_F(SessionFixture, EndsByTheRoutesThatFailed) {
    struct Case {
        bool withRendezvous;
        PairingTransportEnding rendezvousEnding;
        Duration lanClosesAfter;
        PairingEnding expected;
    };
    const Case cases[] = {
        {false, {}, 0s, PairingEnding::unreachable},
        {true, PairingTransportEnding::tokenRefused, 2s, PairingEnding::tokenRefused},
        {true, PairingTransportEnding::hostUnavailable, 2s, PairingEnding::unreachable},
        // The wall clock has passed the deadline, but the deadline's task has not run yet.
        {true, PairingTransportEnding::tokenRefused, 121s, PairingEnding::unreachable},
    };
    for (const auto& each : cases) {
        build(each.withRendezvous);
        if (each.withRendezvous) {
            scheduler.advance(2s);
            rendezvous->close(each.rendezvousEnding);
            EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Connecting{}));
            scheduler.setWallClock(scheduler.wallClock() + (each.lanClosesAfter - 2s));
        }
        lan->close();
        EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{each.expected}));
    }
}

TEST_F(SessionFixture, WaitsForTheRendezvousWhenTheLANFailsWithinTheHeadStart) {
    build();
    lan->close();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Connecting{}));
    scheduler.advance(1500ms);
    EXPECT_EQ(rendezvous->starts, 1);
    rendezvous->open();
    EXPECT_EQ(log.count("pairing_route_won route=rendezvous"), 1u);
    // Bytes of the losing route never reach the channel.
    lan->deliver({0x09});
    rendezvous->deliver({0x05});
    EXPECT_EQ(channel->received, std::vector<Bytes>{{0x05}});
}

TEST_F(SessionFixture, ExpiresAtTheDeadlineAndFailsWhenTheChannelRefuses) {
    build(true, scheduler.wallClock() - Seconds(5));
    scheduler.runUntilIdle();
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{PairingEnding::expired}));

    build();
    reachWords();
    scheduler.advance(120s);
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{PairingEnding::expired}));

    build();
    lan->open();
    channel->rejectsBytes = true;
    lan->deliver({0x01});
    EXPECT_EQ(session->phase(), Phase(PairingPhaseCases::Failed{PairingEnding::exchangeFailed}));
}

// The application closes the pair sheet, and drops the session, as soon as the phase says the
// attempt is over or the words are shown.
TEST_F(SessionFixture, MayBeFreedByAnObserverOfEachPhase) {
    struct Case {
        std::string_view name;
        std::function<void(SessionFixture&)> drive;
        Phase reached;
    };
    using Cases = PairingPhaseCases;
    const Case cases[] = {
        {"words", [](auto& f) { f.reachWords(); }, Cases::AwaitingConfirmation{words}},
        {"paired by confirming",
         [](auto& f) {
             f.channel->hostConfirmed = true;
             f.session->confirm();
         },
         Cases::Paired{}},
        {"paired by the host's answer",
         [](auto& f) {
             f.session->confirm();
             f.channel->establish();
             f.lan->deliver({0x03});
         },
         Cases::Paired{}},
        {"cancelled", [](auto& f) { f.session->cancel(); }, Cases::Cancelled{}},
        {"winner closed", [](auto& f) { f.lan->close(); },
         Cases::Failed{PairingEnding::hostClosed}},
        {"winner closed by a write",
         [](auto& f) {
             f.lan->closesOnSend = true;
             f.channel->outbound = {{0x06}, {0x07}};
             f.session->confirm();
         },
         Cases::Failed{PairingEnding::hostClosed}},
        {"expired", [](auto& f) { f.scheduler.advance(120s); },
         Cases::Failed{PairingEnding::expired}},
        {"bytes refused",
         [](auto& f) {
             f.channel->rejectsBytes = true;
             f.lan->deliver({0x04});
         },
         Cases::Failed{PairingEnding::exchangeFailed}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        build();
        std::optional<Phase> seen;
        const bool wordsFirst = !holds<Cases::AwaitingConfirmation>(each.reached);
        if (wordsFirst)
            reachWords();
        const auto watcher = dropSessionOnChange([&] { seen = session->phase(); });
        each.drive(*this);
        EXPECT_EQ(seen, each.reached);
        EXPECT_FALSE(session);
        // What was cancelled, or left running, reports into a session that is gone.
        lan->close();
        scheduler.advance(200s);
    }

    // Routes that both fail end the attempt from a route's close.
    build();
    const auto watcher = dropSessionOnChange([] {});
    scheduler.advance(2s);
    rendezvous->close();
    lan->close();
    EXPECT_FALSE(session);
}

TEST(PairingRoutes, TakeTheLANAddressFromTheHint) {
    const auto lanOf = [](std::string hint) {
        return std::get<PairingRouteCases::LAN>(
            PairingSession::routes({.rendezvousHint = std::move(hint)}, std::nullopt).lan);
    };
    EXPECT_EQ(lanOf("studio.local:7000"), (PairingRouteCases::LAN{"studio.local", 7000}));
    EXPECT_EQ(lanOf("fe80::1%en0:65535"), (PairingRouteCases::LAN{"fe80::1%en0", 65535}));
    for (const std::string bad : {"studio.local", ":7000", "host:70a0", "host:65536", "host:"}) {
        EXPECT_THROW(PairingSession::routes({.rendezvousHint = bad}, std::nullopt),
                     PairingSessionError)
            << bad;
    }
}

TEST(PairingRoutes, FormTheRendezvousURLOnlyFromAWellFormedKeyAndToken) {
    const Bytes key(33, 3);
    const std::string token = "AAAAAAAAAAAAAAAAAAAA-_";
    const auto url = pairingRendezvousURL("https://velmor.example/base/", key, token);
    ASSERT_TRUE(url);
    EXPECT_THAT(*url, ::testing::MatchesRegex("wss://velmor\\.example/base/v1/pair/[0-9a-f]{64}/"
                                              "client/AAAAAAAAAAAAAAAAAAAA-_"));
    EXPECT_FALSE(pairingRendezvousURL("https://velmor.example", Bytes(32, 3), token));
    EXPECT_FALSE(pairingRendezvousURL("https://velmor.example", Bytes(34, 3), token));
    EXPECT_FALSE(pairingRendezvousURL("https://velmor.example", key, token.substr(1)));
    EXPECT_FALSE(pairingRendezvousURL("https://velmor.example", key, token + "A"));
    EXPECT_FALSE(pairingRendezvousURL("https://velmor.example", key, "AAAAAAAAAAAAAAAAAAAAA="));
    EXPECT_FALSE(pairingRendezvousURL("https://velmor.example", key, "AAAAAAAAAAAAAAAAAAAAA+"));
}

} // namespace
} // namespace velmor
