#include "VelmorKit/Mac/Local/LocalSocketControlClient.h"
#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/PosixUnixSocket.h"
#include "peer/StandIn.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace velmor::testing {
namespace {

using Reply = LocalControlResult;
using Request = LocalRequestBody;

/// Real sockets under a clock that stands still, so a result can't come from the time-out unless
/// the test moves the clock.
struct ControlSocket : ::testing::Test {
    bool pumpUntil(const std::function<bool()>& condition) {
        return waitUntil([&] {
            scheduler.runUntilIdle();
            return condition();
        });
    }

    Reply ask(LocalControlClient& through, Request request) {
        std::optional<Reply> reply;
        through.send(std::move(request), [&](Reply result) { reply = std::move(result); });
        EXPECT_FALSE(reply);
        EXPECT_TRUE(pumpUntil([&] { return reply.has_value(); }));
        EXPECT_FALSE(scheduler.hasPendingWork());
        return reply.value();
    }

    Reply ask(Request request) { return ask(client, std::move(request)); }

    StandIn service;
    ManualScheduler scheduler;
    LocalSocketControlClient client{scheduler, PosixUnixSocket::factory(scheduler),
                                    LocalSocketControlClient::defaultSocketPath(service.home())};
};

TEST_F(ControlSocket, CarriesEveryRequest) {
    const auto status = std::get<Reply::Status>(ask(Request::Status{}));
    EXPECT_FALSE(status.snapshot.usageAccounts.empty());

    const auto offer = std::get<Reply::PairOffer>(ask(Request::PairStart{})).offer;
    EXPECT_TRUE(offer.qrPayload.starts_with("velmor1:"));
    EXPECT_EQ(std::get<Reply::PairOffer>(ask(Request::PairView{offer.pairingId})).offer, offer);
    EXPECT_TRUE(holds<Reply::Refused>(ask(Request::PairConfirm{offer.pairingId, "nobody"})));
    EXPECT_EQ(std::get<Reply::PairOffer>(ask(Request::PairCancel{offer.pairingId})).offer.phase,
              LocalPairPhase::ended);

    const HookProfile profile = status.snapshot.hooks.value().profiles.at(0);
    for (const Request& mutation : std::vector<Request>{
             Request::UninstallHooks{profile.engine, profile.profilePath},
             Request::InstallHooks{profile.engine, profile.profilePath}, Request::TamloUpdate{},
             Request::RevokeDevice{status.devices.at(0).deviceId}})
        EXPECT_TRUE(ask(mutation).asMutationResult()) << mutation.index();
    EXPECT_EQ(std::get<Reply::Status>(ask(Request::Status{})).devices.size(),
              status.devices.size() - 1);

    service.call("misbehave", {{"mode", "refuse"}, {"message", "not now"}});
    EXPECT_EQ(ask(Request::Status{}).failureText(), "not now");
}

TEST_F(ControlSocket, ALyingOrDyingServiceGivesOutcomeUnknownAtOnce) {
    // A whole reply that fails the checks tells that something answers; a cut one doesn't.
    struct Case {
        const char* mode;
        bool rejected;
    };
    for (const Case c : {Case{"wrong_id", true}, Case{"garbage", true}, Case{"empty", true},
                         Case{"oversized", true}, Case{"hang_up", false}, Case{"truncate", false},
                         Case{"die", false}}) {
        service.call("misbehave", {{"mode", c.mode}});
        EXPECT_EQ(ask(Request::Status{}), Reply(Reply::OutcomeUnknown{.replyRejected = c.rejected}))
            << c.mode;
    }
}

TEST_F(ControlSocket, AStatusWithATextBeyondItsBoundIsARejectedReply) {
    const auto longest = [&](std::size_t length) {
        service.call("set_catalog", {{"usage_accounts",
                                      {{{"engine", "claude"},
                                        {"account_id", "a"},
                                        {"reading", {{"message", std::string(length, 'x')}}}}}}});
        return ask(Request::Status{});
    };
    EXPECT_TRUE(holds<Reply::Status>(longest(256)));
    EXPECT_EQ(longest(351), Reply(Reply::OutcomeUnknown{.replyRejected = true}));
}

TEST_F(ControlSocket, AServiceThatIsGoneIsAwaitedUntilItReturnsOrTheTimeOutEnds) {
    service.kill();
    ASSERT_TRUE(Files::exists(service.controlSocketPath())) << "a socket that refuses";
    std::vector<Reply> replies;
    const auto collect = [&](Reply reply) { replies.push_back(std::move(reply)); };
    client.send(Request::Status{}, collect);
    scheduler.advance(9999ms);
    EXPECT_TRUE(replies.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(holds<Reply::OutcomeUnknown>(replies[0]));

    client.send(Request::Status{}, collect);
    scheduler.advance(9s);
    service.start();
    scheduler.advance(50ms);
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 2; }));
    EXPECT_TRUE(holds<Reply::Status>(replies[1]));
}

TEST_F(ControlSocket, ASilentServiceGivesOutcomeUnknownAtTheTimeOut) {
    service.call("misbehave", {{"mode", "stall"}, {"times", 1}});
    std::vector<Reply> replies;
    client.send(Request::Status{}, [&](Reply reply) { replies.push_back(std::move(reply)); });
    ASSERT_TRUE(pumpUntil([&] { return service.call("local_requests").size() == 1; }));
    scheduler.advance(9999ms);
    EXPECT_TRUE(replies.empty());
    scheduler.advance(1ms);

    service.call("release");
    EXPECT_TRUE(holds<Reply::Status>(ask(Request::Status{})));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(holds<Reply::OutcomeUnknown>(replies[0]));
}

TEST_F(ControlSocket, AServiceThatHangsUpOnARequestRaisesNoSignal) {
    const TemporaryFolder folder;
    const std::string path = folder.path("control.sock");
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);

    LocalSocketControlClient other(scheduler, PosixUnixSocket::factory(scheduler), path);
    std::optional<Reply> reply;
    other.send(Request::PairView{std::string(900'000, 'x')}, [&](Reply result) { reply = result; });
    scheduler.runUntilIdle();
    listener = {};
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(holds<Reply::OutcomeUnknown>(*reply));
}

TEST_F(ControlSocket, WritesALargeRequestAndSurvivesWhatCannotBeSent) {
    EXPECT_TRUE(holds<Reply::Refused>(ask(Request::PairView{std::string(900'000, 'x')})));
    EXPECT_TRUE(holds<Reply::OutcomeUnknown>(ask(Request::PairView{std::string(1 << 20, 'x')})));

    const LogCapture log;
    for (const std::string& path : {service.home() + "/missing", '/' + std::string(200, 'x')}) {
        LocalSocketControlClient other(scheduler, PosixUnixSocket::factory(scheduler), path);
        EXPECT_TRUE(holds<Reply::OutcomeUnknown>(ask(other, Request::Status{})));
    }
    EXPECT_EQ(log.count("socket_path_too_long"), 1u);
}

} // namespace
} // namespace velmor::testing
