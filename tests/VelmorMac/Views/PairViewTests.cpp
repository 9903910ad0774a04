#include "MacViewTest.h"
#include "QRCodeReader.h"
#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Mac/Local/LocalSocketControlClient.h"
#include "VelmorMac/Views/MacPairView/MacPairPresenter.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorPlatform/Linux/PosixUnixSocket.h"
#include "VelmorPlatform/Text.h"
#include "peer/StandIn.h"
#include "support/MacDoubles.h"
#include "support/WaitUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Event = DeviceChannelEvent;
using Phase = MacPairModel::Phase;

constexpr const char* pairView = R"(
    import QtQuick
    import VelmorMacViews
    Rectangle {
        required property MacPairPresenter presenter
        implicitWidth: screen.implicitWidth
        implicitHeight: screen.implicitHeight
        color: MacBoardRawColor.popover
        MacPairView { id: screen; presenter: parent.presenter }
    })";

Date realNow() {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

/// The pairing screen over a model that speaks to the stand-in through a real socket, and a phone
/// that pairs with whatever the screen shows.
struct PairScreen : ::testing::Test {
    bool pumpUntil(const std::function<bool()>& condition) {
        return waitUntil([&] {
            scheduler.runUntilIdle();
            return condition();
        });
    }

    void refresh() {
        bool done = false;
        pair.refreshOnce([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }

    RenderedView show() {
        return macView(pairView, {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    }

    /// Carries the phone's bytes to the host and back until neither has more to say.
    void exchange() {
        for (Bytes reply = service.exchange(pipe);;) {
            if (!reply.empty())
                phone->receiveBytes(reply);
            const auto frame = phone->nextOutbound();
            if (!frame)
                return;
            reply = service.exchange(pipe, *frame);
        }
    }

    /// What a screen reader says of the item that holds the focus, without a key pressed.
    static std::string focusedName(RenderedView& view) {
        QQuickItem* focused = view.focusedItem();
        QAccessibleInterface* element = focused ? accessibleOf(focused) : nullptr;
        return element ? element->text(QAccessible::Name).toStdString() : "";
    }

    std::vector<std::string> accessibleNames(RenderedView& view, int tabs) {
        std::vector<std::string> names;
        for (int tab = 0; tab < tabs; ++tab) {
            view.pressKey(Qt::Key_Tab);
            names.push_back(
                view.focusedItem()
                    ? view.focusedItem()->property("accessibleName").toString().toStdString()
                    : "");
        }
        return names;
    }

    StandIn service;
    ManualScheduler scheduler;
    LocalSocketControlClient client{scheduler, PosixUnixSocket::factory(scheduler),
                                    LocalSocketControlClient::defaultSocketPath(service.home())};
    MacPairModel pair{scheduler, client};
    QProperty<Date> now{realNow()};
    int backs = 0;
    int confirms = 0;
    MacPairPresenter presenter{scheduler,
                               pair,
                               "studio.local",
                               [this] { return now.value(); },
                               {.onBack = [this] { ++backs; },
                                .onCancel = [this] { pair.cancel(); },
                                .onConfirm =
                                    [this] {
                                        ++confirms;
                                        pair.confirm([this] { confirmAnswered = true; });
                                    }}};
    bool confirmAnswered = false;
    TemporaryFolder folder;
    std::optional<DeviceChannel> phone;
    int pipe = 0;
};

TEST_F(PairScreen, APhonePairsFromTheCodeOnTheScreenAndShowsItsOwnWords) {
    RenderedView view = show();
    view.save("idle");
    pair.start();
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Waiting>(pair.phase()); }));
    now = *pair.expiresAt() - Seconds(125.4);
    view.save("waiting");
    EXPECT_EQ(presenter.countdownTime(), "2:05");

    // What a camera reads off the screen is the offer, byte for byte, at either scale.
    const std::string offered = service.call("offer")["qr_payload"];
    EXPECT_EQ(pair.qrPayload(), offered);
    EXPECT_EQ(readQRCodes(view.render(2)), std::vector{offered});
    const std::vector<std::string> read = readQRCodes(view.render(1));
    ASSERT_EQ(read, std::vector{offered});

    const auto identity = DeviceIdentity::loadOrGenerate(folder.path("phone-identity"));
    phone = DeviceChannel::pairWithQrPayload(identity, read[0], generateDeviceId(),
                                             unixSeconds(realNow()), "Ada's iPhone");
    pipe = service.call("open_pipe");
    exchange();
    const auto sas = phone->nextEvent();
    ASSERT_TRUE(sas && holds<Event::PairingSas>(*sas));
    const std::vector<std::string> words = std::get<Event::PairingSas>(*sas).words;
    ASSERT_EQ(words.size(), 4u);

    refresh();
    ASSERT_TRUE(holds<Phase::Confirm>(pair.phase()));
    EXPECT_EQ(presenter.sasWords().toStdString(), Text::joined(words, "  "));
    EXPECT_EQ(presenter.deviceName(), "Ada's iPhone");
    EXPECT_EQ(presenter.hostFingerprint().toStdString(),
              "SHA256:" + service.call("host")["fingerprint"].get<std::string>());
    view.save("confirm");
    EXPECT_EQ(accessibleNames(view, 3),
              (std::vector<std::string>{"Back, Confirm the iPhone", "Cancel", "Confirm"}));
    view.save("confirm-focus-confirm");
    EXPECT_EQ(view.find("mac.pair.sasWords")->property("text").toString(), presenter.sasWords());

    view.click(*view.find("mac.pair.confirm"));
    EXPECT_EQ(confirms, 1);
    ASSERT_TRUE(pumpUntil([&] { return confirmAnswered; }));
    EXPECT_EQ(presenter.confirmRefusal(), "");
    phone->confirmPairing(true);
    exchange();
    EXPECT_EQ(phone->nextEvent(), Event(Event::Established{}));
    refresh();
    EXPECT_TRUE(holds<Phase::Paired>(pair.phase()));
    EXPECT_EQ(backs, 1) << "the paired layout returns to the menu by itself";
    view.save("paired");
}

TEST_F(PairScreen, ReachesEveryControlByTabAndCopiesTheRawCode) {
    RenderedView view = show();
    pair.start();
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Waiting>(pair.phase()); }));
    EXPECT_EQ(accessibleNames(view, 3),
              (std::vector<std::string>{"Back, Pair an iPhone", "Copy pairing code", "Cancel"}));
    view.save("waiting-focus-cancel");
    EXPECT_EQ(view.focusedItem()->objectName(), "mac.pair.cancel");

    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Tab);
    ASSERT_EQ(view.focusedItem()->property("accessibleName"), "Copy pairing code");
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), pair.manualCode());
    EXPECT_NE(presenter.manualCode().toStdString(), pair.manualCode()) << "shown grouped";

    bool labelled = false;
    for (QQuickItem* item : view.root()->findChildren<QQuickItem*>())
        if (QAccessibleInterface* element = accessibleOf(item))
            labelled |= element->text(QAccessible::Name) == "QR code to pair an iPhone";
    EXPECT_TRUE(labelled);

    view.click(*view.find("mac.pair.cancel"));
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Ended>(pair.phase()); }));
    EXPECT_EQ(presenter.subtitle(), "cancelled");
    EXPECT_EQ(focusedName(view), "Back, Pairing ended, cancelled");
    view.save("ended-cancelled");
    std::vector<std::string> names = accessibleNames(view, 2);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Back, Pairing ended, cancelled", "Done"}));
}

TEST_F(PairScreen, AnExpiredOfferSaysSo) {
    RenderedView view = show();
    pair.start();
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Waiting>(pair.phase()); }));
    now = *pair.expiresAt() + 1s;
    EXPECT_EQ(presenter.countdownTime(), "0:00");
    view.save("waiting-at-zero");
    pair.expire(now.value());
    EXPECT_EQ(presenter.subtitle(), "expired");
    EXPECT_EQ(focusedName(view), "Back, Pairing ended, expired");
    EXPECT_TRUE(view.focusedItem()->property("visualFocus").toBool())
        << "a keyboard user sees where the focus went";
    view.save("ended-expired");
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(backs, 1) << "the outcome leads back";
}

TEST_F(PairScreen, AnOfferEndsOnceItsServiceIsKilledOrRefusesIt) {
    RenderedView view = show();
    pair.start();
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Waiting>(pair.phase()); }));
    service.kill();
    // Each poll finds the socket refusing at once; the clock moves on to the next one.
    ASSERT_TRUE(waitUntil([&] {
        scheduler.advance(MacPairModel::defaultPollInterval);
        return holds<Phase::Ended>(pair.phase());
    }));
    EXPECT_EQ(presenter.subtitle(), "duvidud stopped answering");
    EXPECT_EQ(presenter.layout(), "ended");
    view.save("ended-service-killed");
    EXPECT_EQ(focusedName(view), "Back, Pairing ended, duvidud stopped answering");
    EXPECT_EQ(accessibleNames(view, 1), std::vector<std::string>{"Done"});

    service.start();
    service.call("misbehave", {{"mode", "refuse"},
                               {"request", "pair_view"},
                               {"message", "that pairing is no longer open"}});
    pair.start();
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Waiting>(pair.phase()); }));
    EXPECT_EQ(accessibleNames(view, 2).back(), "Copy pairing code");
    scheduler.advance(MacPairModel::defaultPollInterval);
    ASSERT_TRUE(pumpUntil([&] { return holds<Phase::Ended>(pair.phase()); }));
    EXPECT_EQ(presenter.subtitle(), "that pairing is no longer open");
    EXPECT_EQ(focusedName(view), "Back, Pairing ended, that pairing is no longer open");
    view.save("ended-refused");
}

/// The pairing screen over a model whose requests the test answers, with offers that it shapes.
struct PairScreenEdges : ::testing::Test {
    /// Answers the model's first request for the offer, or its next read of it.
    void answer(const LocalPairOffer& offer) {
        if (holds<Phase::Idle>(pair.phase()))
            pair.start();
        else
            pair.refreshOnce();
        scheduler.runUntilIdle();
        client.answer(LocalControlResult::PairOffer{offer});
    }

    void refuseConfirmation(std::string message) {
        pair.confirm();
        scheduler.runUntilIdle();
        client.answer(LocalControlResult::Refused{.message = std::move(message)});
    }

    ManualScheduler scheduler;
    ScriptedControlClient client;
    MacPairModel pair{scheduler, client};
};

/// Texts that no service of ours sends, to see that nothing overflows.
TEST_F(PairScreenEdges, WrapsLongWordsAndFingerprintsAndShowsMarkupAsText) {
    QProperty<Date> now{dateFromUnixSeconds(1'800'000'000)};
    MacPairPresenter presenter{scheduler,
                               pair,
                               "a-host-name-that-goes-on-and-on-past-the-edge-of-the-popover.local",
                               [&] { return now.value(); },
                               {}};
    LocalPairOffer offer{.pairingId = "p",
                         .phase = LocalPairPhase::waiting,
                         .qrPayload = "velmor1:" + std::string(600, 'A'),
                         .manualCode = "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ",
                         .expiresAtUnixMs = UINT64_MAX,
                         .hostFingerprint = std::string(64, 'e')};
    answer(offer);
    RenderedView view =
        macView(pairView, {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    view.save("waiting-extreme");
    EXPECT_EQ(view.root()->width(), 340);

    offer.phase = LocalPairPhase::confirm;
    offer.sasWords = {"extraordinarily", "incomprehensibilities", "counterrevolutionaries",
                      "<b>bold</b>"};
    offer.deviceFingerprint = std::string(64, 'd');
    offer.deviceLabel = "<b>Ada</b> <img src=\"http://velmor.example/a.png\">";
    answer(offer);
    refuseConfirmation("the phone's fingerprint changed");
    view.save("confirm-extreme");
    EXPECT_EQ(view.root()->width(), 340);
    // Only the host name gives way; words and fingerprints wrap whole.
    int whole = 0;
    for (QQuickItem* item : view.root()->findChildren<QQuickItem*>()) {
        const QString text = item->property("text").toString();
        if (item->property("textStyle").isValid() &&
            (item->objectName() == "mac.pair.sasWords" || text.startsWith("SHA256:"))) {
            EXPECT_FALSE(item->property("truncated").toBool()) << text.toStdString();
            EXPECT_GT(item->property("lineCount").toInt(), 1) << text.toStdString();
            ++whole;
        }
    }
    EXPECT_EQ(whole, 3);
}

/// Each phase reads each line that it shows once, in order: a line drawn in pieces as one text,
/// a fingerprint's row as one, and nothing of the other phases.
TEST_F(PairScreenEdges, ReadsEachShownLineOnceInOrderAndNothingHidden) {
    MacPairPresenter presenter{
        scheduler, pair, "studio.local", [] { return dateFromUnixSeconds(1'800'000'000); }, {}};
    RenderedView view =
        macView(pairView, {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    EXPECT_EQ(readOut(view), (std::vector<std::string>{"button: Back, Pair an iPhone", "1 / 2"}))
        << "idle";

    LocalPairOffer offer{.pairingId = "p",
                         .phase = LocalPairPhase::waiting,
                         .qrPayload = "velmor1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                         .manualCode = "ABCD-EFGH-JKLM-NP",
                         .expiresAtUnixMs = 1'800'000'125'000,
                         .hostFingerprint = "hostprint"};
    answer(offer);
    view.render();
    EXPECT_EQ(readOut(view),
              (std::vector<std::string>{
                  "button: Back, Pair an iPhone", "1 / 2", "image: QR code to pair an iPhone",
                  "2:05 remaining", "or type ABCD EFGH JKLM NP", "button: Copy pairing code",
                  "Open Velmor", "Scan", "Confirm here", "end-to-end · no secrets leave this Mac",
                  "button: Cancel"}))
        << "waiting";

    offer.phase = LocalPairPhase::confirm;
    offer.sasWords = {"jolly-goat", "gentle-fern", "keen-heron", "noble-jade"};
    offer.deviceFingerprint = "phoneprint";
    offer.deviceLabel = "Ada's iPhone";
    answer(offer);
    view.render();
    EXPECT_EQ(
        readOut(view),
        (std::vector<std::string>{
            "button: Back, Confirm the iPhone", "2 / 2",
            "jolly-goat  gentle-fern  keen-heron  noble-jade",
            "pairing words · not secret · compare on iPhone",
            "this Mac · studio.local fingerprint SHA256 hostprint",
            "Ada's iPhone fingerprint SHA256 phoneprint", "Confirm is this Mac's own approval",
            "the same fresh human step as typing y after velmord pair; nothing pairs until "
            "you tap it",
            "button: Cancel", "button: Confirm"}))
        << "confirm";
}

/// This Mac's row keeps its host line when the host name is empty, as its spoken label does.
TEST_F(PairScreenEdges, NamesThisMacOnItsHostLineEvenWithoutAHostName) {
    MacPairPresenter presenter{
        scheduler, pair, "", [] { return dateFromUnixSeconds(1'800'000'000); }, {}};
    answer({.pairingId = "p",
            .phase = LocalPairPhase::confirm,
            .hostFingerprint = "hostprint",
            .deviceFingerprint = "phoneprint"});
    RenderedView view =
        macView(pairView, {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    view.save("confirm-no-host-name");
    std::vector<std::string> shown;
    for (QQuickItem* item : view.root()->findChildren<QQuickItem*>())
        if (item->property("textStyle").isValid() && item->isVisible() &&
            item->property("text").toString().startsWith("this Mac"))
            shown.push_back(item->property("text").toString().toStdString());
    EXPECT_EQ(shown, std::vector<std::string>{"this Mac · "});
    EXPECT_EQ(presenter.hostFingerprintLabel(), "this Mac ·  fingerprint SHA256 hostprint");
}

/// On a small scaled screen the middle scrolls, the QR tile keeps its size and is read whole, and
/// each phase's actions stay in sight.
TEST_F(PairScreenEdges, FitsASmallScaledScreenWithItsActionsInSight) {
    MacPairPresenter presenter{scheduler,
                               pair,
                               "studio.local",
                               [] { return dateFromUnixSeconds(1'800'000'000); },
                               {},
                               {},
                               [] { return smallScaledScreenHeight; }};
    LocalPairOffer offer{.pairingId = "p",
                         .phase = LocalPairPhase::waiting,
                         .qrPayload = "velmor1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                         .manualCode = "ABCD-EFGH-JKLM-NP",
                         .expiresAtUnixMs = 1'800'000'100'000};
    answer(offer);
    RenderedView view =
        macView(pairView, {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    view.save("waiting-small-screen");
    const double height = MacScreenHeight::maximum(smallScaledScreenHeight);
    EXPECT_DOUBLE_EQ(view.root()->height(), height);
    QQuickItem* scroll = view.find("mac.pair.scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    EXPECT_LE(bottomIn(view, *view.find("mac.pair.cancel")), height - 16);
    EXPECT_EQ(readQRCodes(view.render(1)), std::vector{offer.qrPayload});

    // Tab brings the copy button, below the fold, into sight, and then reaches Cancel.
    std::vector<QQuickItem*> focused;
    for (int tab = 0; tab < 3; ++tab) {
        view.pressKey(Qt::Key_Tab);
        focused.push_back(view.focusedItem());
    }
    ASSERT_EQ(focused[1]->property("accessibleName"), "Copy pairing code");
    EXPECT_EQ(focused[2]->objectName(), "mac.pair.cancel");
    view.pressKey(Qt::Key_Backtab);
    EXPECT_TRUE(showsWhole(*scroll, *focused[1]));
    view.save("waiting-small-screen-copy-focused");

    offer.phase = LocalPairPhase::confirm;
    offer.sasWords = {"extraordinarily", "incomprehensibilities", "counterrevolutionaries",
                      "unquestionably"};
    offer.hostFingerprint = std::string(64, 'e');
    offer.deviceFingerprint = std::string(64, 'd');
    answer(offer);
    refuseConfirmation("the phone's fingerprint changed");
    view.save("confirm-small-screen");
    EXPECT_DOUBLE_EQ(view.root()->height(), height);
    EXPECT_LE(bottomIn(view, *view.find("mac.pair.confirm")), height - 16);
    EXPECT_GE(view.find("mac.pair.confirmRefusal")->mapToItem(view.root(), QPointF()).y(),
              scroll->y() + scroll->height())
        << "the refusal stays beside the buttons";
}

} // namespace
} // namespace velmor::testing
