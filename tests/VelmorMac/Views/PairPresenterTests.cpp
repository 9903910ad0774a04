#include "VelmorMac/Views/MacPairView/MacPairPresenter.h"
#include "support/MacDoubles.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace velmor::testing {
namespace {

using Reply = LocalControlResult;
using Layout = MacPairScreen::Layout;

constexpr Date offerMade = dateFromUnixSeconds(1'800'000'000);

LocalPairOffer offer(LocalPairPhase phase) {
    return {.pairingId = "p1",
            .phase = phase,
            .qrPayload = "velmor1:AAAA",
            .manualCode = "ABCD-EFGH-JKLM-NP",
            .expiresAtUnixMs = unixMs(offerMade) + 125'400,
            .hostFingerprint = "hostprint",
            .deviceFingerprint = phase == LocalPairPhase::waiting ? "" : "phoneprint",
            .sasWords = {"amber", "birch", "cedar", "delta"}};
}

struct PairPresenter : ::testing::Test {
    /// Brings the model to the offer's phase, as the service's replies would: a new offer, then
    /// a poll for any later phase.
    void serve(LocalPairOffer served) {
        const bool later =
            served.phase != LocalPairPhase::waiting && served.phase != LocalPairPhase::ended;
        pair.start();
        scheduler.runUntilIdle();
        client.answer(Reply::PairOffer{later ? offer(LocalPairPhase::waiting) : served});
        if (!later)
            return;
        pair.refreshOnce();
        scheduler.runUntilIdle();
        client.answer(Reply::PairOffer{served});
    }

    MacPairPresenter& presenter() {
        if (!made)
            made = std::make_unique<MacPairPresenter>(
                scheduler, pair, hostName, [this] { return now.value(); },
                MacPairPresenter::Actions{.onBack = [this] { ++backs; },
                                          .onCancel = [this] { ++cancels; },
                                          .onConfirm = [this] { ++confirms; }},
                [this](const std::string& text) { copied.push_back(text); });
        return *made;
    }

    const MacPairScreen& screen() { return presenter().screen(); }

    ManualScheduler scheduler;
    ScriptedControlClient client;
    MacPairModel pair{scheduler, client};
    std::string hostName = "studio.local";
    QProperty<Date> now{offerMade};
    int backs = 0;
    int cancels = 0;
    int confirms = 0;
    std::vector<std::string> copied;
    std::unique_ptr<MacPairPresenter> made;
};

TEST_F(PairPresenter, HeadsEachPhaseWithItsTitleAndStep) {
    EXPECT_EQ(screen().layout, Layout::idle);
    EXPECT_EQ(screen().title, "Pair an iPhone");
    EXPECT_EQ(screen().subtitle, "scan with Velmor on your iPhone");
    EXPECT_EQ(screen().step, "1 / 2");
    EXPECT_FALSE(screen().countdown);

    serve(offer(LocalPairPhase::waiting));
    EXPECT_EQ(presenter().layout(), "waiting");
    EXPECT_EQ(screen().step, "1 / 2");
    EXPECT_EQ(screen().qrPayload, "velmor1:AAAA");

    serve(offer(LocalPairPhase::confirm));
    EXPECT_EQ(screen().title, "Confirm the iPhone");
    EXPECT_EQ(screen().subtitle, "shown on both · match them, then Confirm");
    EXPECT_EQ(screen().step, "2 / 2");

    for (const auto& [reason, subtitle] :
         {std::pair{"", "cancelled"}, std::pair{"expired", "expired"}}) {
        LocalPairOffer ended = offer(LocalPairPhase::ended);
        ended.endedReason = reason;
        serve(ended);
        EXPECT_EQ(screen().layout, Layout::ended);
        EXPECT_EQ(screen().title, "Pairing ended");
        EXPECT_EQ(screen().subtitle, subtitle);
        EXPECT_EQ(screen().step, "");
    }
    presenter().back();
    EXPECT_EQ(backs, 1) << "Done leads back";
}

TEST_F(PairPresenter, CountsDownWithTheClockAndCopiesTheRawCode) {
    serve(offer(LocalPairPhase::waiting));
    QSignalSpy changes(&presenter(), &MacPairPresenter::changed);
    EXPECT_EQ(screen().manualCode, "ABCD EFGH JKLM NP");
    ASSERT_TRUE(screen().countdown);
    EXPECT_EQ(screen().countdown->time, "2:05");
    EXPECT_EQ(screen().countdown->fraction, 1);

    // What the view reads: a second of the countdown tells of the countdown alone.
    QObject& shown = *presenter().values();
    const auto told = [&](const char* name) {
        const QMetaObject& meta = *shown.metaObject();
        return std::make_unique<QSignalSpy>(
            &shown, meta.property(meta.indexOfProperty(name)).notifySignal());
    };
    const auto time = told("countdownTime");
    const auto code = told("manualCode");
    const auto qr = told("qrPayload");
    now = offerMade + Seconds(65.9);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(presenter().countdownTime(), "1:00");
    EXPECT_EQ(shown.property("countdownTime"), "1:00");
    EXPECT_EQ(time->size(), 1);
    EXPECT_EQ(code->size() + qr->size(), 0);
    EXPECT_DOUBLE_EQ(presenter().countdownFraction(), 59.5 / 120);
    now = offerMade + Seconds(1e9);
    EXPECT_EQ(presenter().countdownTime(), "0:00");
    EXPECT_EQ(presenter().countdownFraction(), 0);

    presenter().copyManualCode();
    EXPECT_EQ(copied, std::vector<std::string>{"ABCD-EFGH-JKLM-NP"});
}

TEST_F(PairPresenter, ShowsTheWordsAndBothFingerprintsWhole) {
    LocalPairOffer answered = offer(LocalPairPhase::confirm);
    answered.deviceLabel = "<b>Ada's</b> <img src=\"http://velmor.example/x\">";
    hostName = std::string(200, 'h') + ".local";
    answered.hostFingerprint = std::string(64, 'f');
    serve(answered);
    EXPECT_EQ(screen().sasWords, "amber  birch  cedar  delta");
    EXPECT_EQ(screen().hostFingerprint,
              (MacPairScreen::Fingerprint{"this Mac", hostName, "SHA256:" + std::string(64, 'f'),
                                          "this Mac · " + hostName + " fingerprint SHA256 " +
                                              std::string(64, 'f')}));
    EXPECT_EQ(
        screen().deviceFingerprint,
        (MacPairScreen::Fingerprint{answered.deviceLabel, std::nullopt, "SHA256:phoneprint",
                                    answered.deviceLabel + " fingerprint SHA256 phoneprint"}));

    answered.deviceLabel = "";
    pair.refreshOnce();
    scheduler.runUntilIdle();
    client.answer(Reply::PairOffer{answered});
    EXPECT_EQ(presenter().deviceName(), "iPhone");
    EXPECT_EQ(presenter().deviceFingerprintLabel(), "iPhone fingerprint SHA256 phoneprint");
}

TEST_F(PairPresenter, ShowsARefusedConfirmationUntilOneGoesThrough) {
    serve(offer(LocalPairPhase::confirm));
    presenter().confirm();
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(presenter().confirmRefusal(), "");

    pair.confirm();
    scheduler.runUntilIdle();
    client.answer(Reply::Refused{.message = "the phone went away"});
    EXPECT_EQ(presenter().confirmRefusal(), "the phone went away");
    pair.confirm();
    scheduler.runUntilIdle();
    client.answer(Reply::OutcomeUnknown{});
    EXPECT_EQ(presenter().confirmRefusal(), "outcome unknown");
    pair.confirm();
    scheduler.runUntilIdle();
    client.answer(Reply::PairOffer{offer(LocalPairPhase::confirm)});
    EXPECT_EQ(screen().confirmRefusal, std::nullopt);
    presenter().cancel();
    EXPECT_EQ(cancels, 1);
}

TEST_F(PairPresenter, ReturnsToTheMenuOnceOnALaterTurnWhenPaired) {
    serve(offer(LocalPairPhase::paired));
    EXPECT_EQ(screen().layout, Layout::paired);
    EXPECT_EQ(screen().subtitle, "paired");
    EXPECT_EQ(screen().step, "");
    EXPECT_EQ(backs, 0) << "not inside the call that made the presenter";
    scheduler.runUntilIdle();
    EXPECT_EQ(backs, 1);
    now = offerMade + 1s;
    scheduler.runUntilIdle();
    EXPECT_EQ(backs, 1);

    // A presenter that goes away first never calls.
    serve(offer(LocalPairPhase::waiting));
    serve(offer(LocalPairPhase::paired));
    made.reset();
    scheduler.runUntilIdle();
    EXPECT_EQ(backs, 1);
}

TEST(MacPairScreen, GroupsTheManualCodeWithoutItsPunctuation) {
    for (const auto& [code, shown] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ABCD-EFGH-JKLM-NP", "ABCD EFGH JKLM NP"},
             {"ABCDEFGHJKLMNPQRS", "ABCD EFGH JKLM NP QRS"},
             {"AB-CD EF", "ABCD EF"},
             {"ABCD", "ABCD"},
             {"", ""},
             {"--  ..", ""},
             {"é1-ü2", "é1ü2"},
             {"<b>x</b>", "bxb"},
         })
        EXPECT_EQ(MacPairScreen::formattedCode(code), shown) << code;
}

TEST(MacPairScreen, WritesTheCountdownAsMinutesAndSeconds) {
    for (const auto& [seconds, shown] : std::initializer_list<std::pair<double, const char*>>{
             {125.4, "2:05"},
             {59.5, "1:00"},
             {0.4, "0:00"},
             {0, "0:00"},
             {3600, "60:00"},
             {std::nan(""), "0:00"},
             {1e300, "153722867280912930:07"},
         })
        EXPECT_EQ(MacPairScreen::formattedCountdown(seconds), shown) << seconds;
}

} // namespace
} // namespace velmor::testing
