#include "PairingDoubles.h"

#include "VelmorKit/Pairing/PairFailureViewModel.h"
#include "VelmorKit/Pairing/PairSheetModel.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using Screen = PairScreenModel;
using Plain = Screen::PhaseCases::Plain;
using Outcome = Screen::ScanOutcomeCases::Plain;
using Camera = CameraScanState::Plain;
const std::vector<std::string> words = {"amber", "birch", "cedar", "delta"};
const Date now = dateFromUnixSeconds(1'800'000'000);

TEST(PairScreen, ShowsAnInviteErrorOverEverySessionPhase) {
    EXPECT_EQ(Screen::phaseToShow(PairingPhaseCases::Paired{}, false, Plain::scanning, "bad"),
              Screen::Phase(Screen::PhaseCases::Failed{Screen::FailureReasonCases::Hint{"bad"}}));
    EXPECT_EQ(Screen::phaseToShow(PairingPhaseCases::AwaitingConfirmation{words}, true,
                                  Plain::scanning, std::nullopt),
              Screen::Phase(Screen::PhaseCases::Confirming{words}));
    EXPECT_EQ(Screen::phaseToShow(std::nullopt, true, Plain::typing, std::nullopt),
              Screen::Phase(Plain::typing));
}

TEST(PairScreen, CountsDownInWholeSecondsAndNeverBelowZero) {
    EXPECT_EQ(Screen::remaining(now + Seconds(59.9), now), "0:59");
    EXPECT_EQ(Screen::remaining(now + Seconds(65), now), "1:05");
    EXPECT_EQ(Screen::remaining(now + Seconds(3600), now), "60:00");
    EXPECT_EQ(Screen::remaining(now - Seconds(10), now), "0:00");

    Screen confirming{.phase = Screen::PhaseCases::Confirming{words},
                      .offer = Screen::Offer("ab", now + Seconds(119))};
    EXPECT_EQ(confirming.countdown(now), "pairing code · expires in 1:59");
    EXPECT_EQ(confirming.heading(now, false).caption,
              "it must answer within 1:59 · nothing is stored yet");
    EXPECT_EQ(confirming.statusPill(), "Waiting for the host to answer\u2026");
    EXPECT_EQ(confirming.sasDisplay(), "amber birch cedar delta");
    confirming.offer.reset();
    EXPECT_FALSE(confirming.countdown(now));
    EXPECT_EQ(confirming.heading(now, false).caption,
              "it must answer before the code expires · nothing is stored yet");
}

TEST(PairScreen, ShowsTheControlsOfEachPhase) {
    const Screen::Phase hint = Screen::PhaseCases::Failed{Screen::FailureReasonCases::Hint{"x"}};
    Screen typedFailure{.phase = hint, .cameraIsAvailable = true, .isTypedPath = true};
    EXPECT_EQ(typedFailure.controls(),
              (Screen::Controls{.showsTypedField = true, .showsScanPathCapsule = true}));
    EXPECT_EQ(typedFailure.heading(now, false).title, "Type the code");
    Screen scanFailure{.phase = hint};
    EXPECT_EQ(scanFailure.controls(), (Screen::Controls{.showsTypedPathCapsule = true}));

    const Screen cancelled{.phase = Plain::cancelled};
    EXPECT_EQ(cancelled.controls(), Screen::Controls{});
    EXPECT_EQ(cancelled.heading(now, false).title, "Scan the code");
    const Screen paired{.phase = Plain::paired, .offer = Screen::Offer("ab12", now)};
    EXPECT_EQ(paired.heading(now, true),
              (Screen::Heading{"Paired", "verified by you · landing on Inbox", std::nullopt}));
    ASSERT_EQ(paired.steps().size(), 3u);
    EXPECT_EQ(paired.steps()[0].detail, "velmor.example");
    EXPECT_EQ(paired.steps()[2].detail, "ab12 · matched on both sides");
    EXPECT_EQ(paired.assurances().at(0).caption, "phone \u21c4 velmord");
    EXPECT_EQ((Screen{.phase = Plain::cameraDenied}.cameraNotice()->identifier),
              "pair.cameraDenied");
    EXPECT_EQ(Screen::typedFieldPlaceholder, "velmor1:\xe2\x80\xa6");
}

TEST(PairScreen, MapsTheCameraAndTheInviteFailures) {
    EXPECT_EQ(Screen::scanOutcome(CameraScanState::Finished{"velmor1:x"}, true),
              Screen::ScanOutcome(Screen::ScanOutcomeCases::Connect{"velmor1:x"}));
    EXPECT_EQ(Screen::scanOutcome(Camera::scanning, true), Screen::ScanOutcome(Outcome::unchanged));
    EXPECT_EQ(Screen::scanOutcome(Camera::interrupted, true),
              Screen::ScanOutcome(Outcome::unchanged));
    EXPECT_EQ(Screen::scanOutcome(Camera::interrupted, false),
              Screen::ScanOutcome(Outcome::cameraInterrupted));
    EXPECT_EQ(Screen::scanOutcome(Camera::unavailable, false),
              Screen::ScanOutcome(Outcome::fallBackToTyping));

    const auto failure = [](auto error, bool typed) {
        return Screen::failure(std::make_exception_ptr(error), typed);
    };
    EXPECT_EQ(failure(CoreError<FfiError>(FfiError::InvalidPairingPayload), true).message,
              "That code could not be read. Paste the whole velmor1: line.");
    EXPECT_EQ(failure(CoreError<FfiError>(FfiError::InvalidInput), false).message,
              "That code could not be read. Hold the code inside the frame.");
    EXPECT_EQ(failure(CoreError<FfiError>(FfiError::PairingPayloadExpired), false).code,
              "payload_expired");
    EXPECT_EQ(failure(PairingSessionError{}, false).code, "bad_rendezvous");
    EXPECT_EQ(failure(CoreError<FfiError>(FfiError::Channel), false).code, "unknown");
    EXPECT_EQ(failure(std::runtime_error("x"), false).message,
              "Pairing could not start. Run `duvidud pair` again.");

    EXPECT_TRUE(Screen::pairedHoldEnded(false, false, Seconds(1.5)));
    EXPECT_FALSE(Screen::pairedHoldEnded(true, false, Seconds(1.4)));
    EXPECT_TRUE(Screen::pairedHoldEnded(true, true, Seconds(0)));
}

TEST(CameraScan, TakesOneInviteWhileScanning) {
    CameraScanState camera;
    EXPECT_FALSE(camera.read("velmor1:abc"));
    camera.live();
    for (const auto* refused : {"VELMOR1:abc", " velmor1:abc", "https://velmor.example"})
        EXPECT_FALSE(camera.read(refused));
    EXPECT_TRUE(camera.read("velmor1:"));
    EXPECT_FALSE(camera.read("velmor1:second"));
    EXPECT_EQ(camera.status, CameraScanState::Status(CameraScanState::Finished{"velmor1:"}));
    EXPECT_FALSE(camera.canStart());

    const auto token = camera.stopGeneration;
    camera.refuse();
    camera.stop();
    EXPECT_TRUE(camera.is(Camera::denied));
    EXPECT_FALSE(camera.startIsCurrent(token));
    EXPECT_TRUE(camera.startIsCurrent(camera.stopGeneration));
    EXPECT_TRUE(camera.canStart());
    camera.interrupt();
    EXPECT_TRUE(camera.is(Camera::denied));

    // A restricted or missing camera can't start, and a stop leaves it so; only a reset clears it.
    for (const auto& [mark, plain] :
         std::initializer_list<std::pair<void (CameraScanState::*)(), Camera>>{
             {&CameraScanState::restrict, Camera::restricted},
             {&CameraScanState::markUnavailable, Camera::unavailable}}) {
        (camera.*mark)();
        EXPECT_FALSE(camera.canStart());
        camera.stop();
        EXPECT_TRUE(camera.is(plain));
        camera.reset();
        EXPECT_TRUE(camera.canStart());
    }
}

TEST(PairFailureCard, NamesTheCausesThatHaveText) {
    EXPECT_EQ(PairFailureViewModel(PairingEnding::hostClosed),
              PairFailureViewModel(PairingEnding::exchangeFailed));
    EXPECT_FALSE(PairFailureViewModel(PairingEnding::hostClosed).mark());
    EXPECT_EQ(PairFailureViewModel(PairingEnding::tokenRefused).mark(),
              (PairFailureViewModel::Mark{"xmark", PairFailureViewModel::Tone::red}));
    EXPECT_EQ(PairFailureViewModel(PairingEnding::unreachable).causeTitle(),
              "No route to the host");
    EXPECT_EQ(PairFailureViewModel(PairingEnding::expired).mark()->tone,
              PairFailureViewModel::Tone::ember);
}

struct SheetFixture : ::testing::Test {
    std::shared_ptr<PairingSession> startSession(std::string_view invite) {
        invites.emplace_back(invite);
        if (invite == "bad")
            throw CoreError<FfiError>(FfiError::InvalidPairingPayload);
        auto owned = std::make_unique<testing::ScriptedChannel>();
        channel = owned.get();
        return std::make_shared<PairingSession>(
            scheduler, std::move(owned),
            ParsedPairingPayload{.hostFingerprint = "ab", .expiresAtUnixSeconds = 1'800'000'120},
            "ab", "device", PairingSession::Routes{PairingRouteCases::LAN{"h", 1}, std::nullopt},
            1500ms, std::nullopt,
            [this](const PairingRoute&) {
                lan = std::make_shared<testing::ScriptedTransport>();
                return lan;
            },
            [](PairedHost) {});
    }

    testing::ManualScheduler scheduler;
    testing::LogCapture log;
    std::vector<std::string> invites;
    testing::ScriptedChannel* channel = nullptr;
    std::shared_ptr<testing::ScriptedTransport> lan;
    PairSheetModel sheet{[this](std::string_view invite) { return startSession(invite); }};
};

TEST_F(SheetFixture, StartsOneAttemptFromAScannedCode) {
    sheet.followScanner(Camera::scanning);
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::scanning));
    sheet.followScanner(CameraScanState::Finished{" velmor1:abc\n"});
    EXPECT_EQ(invites, std::vector<std::string>{"velmor1:abc"});
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::connecting));
    EXPECT_EQ(sheet.screen(true).offer->hostFingerprint, "ab");
    EXPECT_EQ(log.count("pairing_exchange_started"), 1u);
    sheet.followScanner(CameraScanState::Finished{"velmor1:abc"});
    EXPECT_EQ(invites.size(), 1u);

    sheet.chooseTypedPath();
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::connecting));
    sheet.leave();
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::cancelled));
    EXPECT_EQ(log.count("pairing_exchange_cancelled reason=dismissed"), 1u);
    sheet.leave();
    EXPECT_EQ(log.count("pairing_exchange_cancelled"), 1u);
}

TEST_F(SheetFixture, ShowsAnInviteErrorUntilTheNextAttempt) {
    sheet.connect("bad");
    EXPECT_EQ(log.count("pairing_exchange_failed stage=payload error_code=payload_invalid "
                        "error_domain=VelmorCoreFFI.FfiError"),
              1u);
    EXPECT_FALSE(sheet.session());
    sheet.followScanner(CameraScanState::Finished{"velmor1:abc"});
    EXPECT_EQ(invites.size(), 1u);
    const auto token = sheet.cameraStartToken();
    sheet.restart();
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::cameraStarting));
    EXPECT_EQ(sheet.cameraStartToken(), token + 1);
    sheet.recheckCameraAccess(Camera::denied);
    EXPECT_EQ(sheet.cameraStartToken(), token + 2);
    sheet.followScanner(Camera::unavailable);
    EXPECT_TRUE(sheet.choseTypedPath());
    sheet.recheckCameraAccess(Camera::denied);
    EXPECT_EQ(sheet.cameraStartToken(), token + 2);
}

TEST_F(SheetFixture, TheCameraPathEndsTheAttemptAndWaitsForTheScanner) {
    sheet.chooseTypedPath();
    EXPECT_FALSE(sheet.wantsViewfinder());
    sheet.connect("velmor1:abc");
    const std::shared_ptr<PairingSession> attempt = sheet.session();
    ASSERT_TRUE(attempt);
    const auto token = sheet.cameraStartToken();
    sheet.chooseCameraPath();
    EXPECT_TRUE(sheet.wantsViewfinder());
    EXPECT_FALSE(sheet.session());
    EXPECT_EQ(attempt->phaseProperty().value(), PairingPhase(PairingPhaseCases::Cancelled{}));
    EXPECT_EQ(sheet.cameraStartToken(), token + 1);
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::typing))
        << "the camera phase stays until the scanner reports";
    sheet.followScanner(Camera::scanning);
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::scanning));

    // A refused invite's error is cleared too.
    sheet.connect("bad");
    ASSERT_NE(sheet.phase(), PairSheetModel::Phase(Plain::scanning));
    sheet.chooseCameraPath();
    EXPECT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::scanning));
}

TEST_F(SheetFixture, LogsThePairingOnceInTheModelsLife) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        sheet.connect("velmor1:abc");
        lan->open();
        channel->events.push_back(DeviceChannelEvent::PairingSas{words});
        channel->credentialOnceEstablished = DeviceCredential{Bytes(33, 1), Bytes(16, 1)};
        channel->hostConfirmed = true;
        lan->deliver({1});
        sheet.confirm();
        ASSERT_EQ(sheet.phase(), PairSheetModel::Phase(Plain::paired));
        sheet.notePaired();
        sheet.notePaired();
    }
    EXPECT_EQ(log.count("pairing_exchange_paired"), 1u);
}

// The application closes the sheet, and frees its model, on whatever change the sheet shows.
TEST_F(SheetFixture, MayBeFreedByAnObserverOfAnyChange) {
    struct Case {
        std::string_view name;
        std::function<void(PairSheetModel&)> prepare;
        std::function<void(PairSheetModel&)> act;
    };
    const auto attempt = [](PairSheetModel& model) { model.connect("velmor1:abc"); };
    const auto nothing = [](PairSheetModel&) {};
    const Case cases[] = {
        {"connect", nothing, attempt},
        {"refused invite", nothing, [](auto& model) { model.connect("bad"); }},
        {"next attempt", attempt, attempt},
        {"restart", attempt, [](auto& model) { model.restart(); }},
        {"camera path", attempt, [](auto& model) { model.chooseCameraPath(); }},
        {"typed path", nothing, [](auto& model) { model.chooseTypedPath(); }},
        {"confirm", attempt, [](auto& model) { model.confirm(); }},
        {"camera gone", nothing, [](auto& model) { model.followScanner(Camera::unavailable); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto model = std::make_unique<PairSheetModel>(
            [this](std::string_view invite) { return startSession(invite); });
        each.prepare(*model);
        // Held, so that the next session can't take its address and look unchanged.
        const std::shared_ptr<PairingSession> previous = model->session();
        QProperty<std::tuple<std::size_t, const void*, std::int64_t, bool, bool, bool>> shown;
        shown.setBinding([&] {
            if (!model)
                return decltype(shown.value()){};
            return std::tuple(model->phase().index(),
                              static_cast<const void*>(model->session().get()),
                              model->cameraStartToken(), model->choseTypedPath(),
                              model->exchange().confirmed, model->inviteError().has_value());
        });
        bool freed = false;
        const auto watcher = shown.addNotifier([&] {
            freed = model != nullptr;
            model.reset();
        });
        each.act(*model);
        EXPECT_TRUE(freed);
    }
}

} // namespace
} // namespace velmor
