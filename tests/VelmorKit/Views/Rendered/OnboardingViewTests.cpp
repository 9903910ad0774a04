#include "KitView.h"

#include "VelmorKit/Onboarding/FirstPaneCard.h"
#include "VelmorKit/Views/Onboarding/FoldHeroPresenter.h"
#include "VelmorKit/Views/Onboarding/OnboardingChrome.h"
#include "VelmorKit/Views/Onboarding/SetUpHostPresenter.h"
#include "VelmorKit/Views/Onboarding/VelmorCodeBlockPresenter.h"
#include "VelmorKit/Views/VelmorChrome.h"
#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "support/ManualScheduler.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTest>
#include <QWindow>
#include <fmt/core.h>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

namespace chrome = OnboardingChrome;

QAccessibleInterface* accessibleOf(QQuickItem* item) {
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(item);
}

QObject* motion(RenderedView& view) {
    return view.engine().singletonInstance<QObject*>(
        qmlTypeId("DuviduDesign", 1, 0, "VelmorMotion"));
}

QVariant object(QObject* presenter) {
    return QVariant::fromValue(presenter);
}

/// A column of the given items on the screen's ground, 390 points wide.
std::string screenOf(std::string_view imports, std::string_view properties,
                     std::string_view items) {
    return fmt::format(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        {}
        Rectangle {{
            id: root
            {}
            width: 390; height: column.height + 32; color: VelmorSemanticColor.ground
            Column {{
                id: column
                y: 16; width: root.width; spacing: 16
                {}
            }}
        }})",
                       imports, properties, items);
}

TEST(VelmorStepHeading, LeadsWithItsButtonAndSpeaksItsStep) {
    const auto source = screenOf("", R"(
        required property var chip
        required property var back
        required property var close
        property var events: [])",
                                 R"(
        VelmorStepHeading {
            objectName: "plain"; width: parent.width
            title: "Pair your first host"; caption: "install velmord then pair"
            stepChip: root.chip; titleIdentifier: "plain.title"
        }
        VelmorStepHeading {
            objectName: "back"; width: parent.width
            title: "Scan the code"; caption: "valid for 2 minutes"; leading: root.back
            captionIdentifier: "back.caption"
            onLeadingPressed: root.events = root.events.concat(["leading"])
            onDismissRequested: root.events = root.events.concat(["dismiss"])
        }
        VelmorStepHeading {
            objectName: "close"; width: parent.width; leading: root.close
            stepChip: root.chip
            title: "A title long enough that it has to wrap onto a second line here"
            caption: "and a caption that runs on and on · it wraps as well, so the row grows past its least height"
        })");
    auto view = kitView(source, {{"chip", chrome::stepChip(3, 5)},
                                 {"back", toVariant(VelmorHeaderLeading::back)},
                                 {"close", toVariant(VelmorHeaderLeading::close)}});
    view.save("step-headings");

    auto* chip = view.find("onboarding.step");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(accessibleOf(chip)->text(QAccessible::Name), "Step 3 of 5");
    EXPECT_EQ(accessibleOf(view.find("header.close"))->text(QAccessible::Name), "Cancel");
    EXPECT_EQ(accessibleOf(view.find("header.back"))->text(QAccessible::Name), "Back");
    // Beside no button the text stands in by 4 and down by 4; beside one, flush and down by 2.
    EXPECT_EQ(view.find("plain.title")->parentItem()->x(), 20);
    EXPECT_EQ(view.find("plain.title")->parentItem()->y(), 10);
    EXPECT_EQ(view.find("back.caption")->parentItem()->x(), 16 + 44 + 4);
    EXPECT_EQ(view.find("back.caption")->parentItem()->y(), 8);
    EXPECT_GE(view.find("back")->height(), 6 + 44);
    EXPECT_GT(view.find("close")->height(), view.find("back")->height() + 20)
        << "a long title wraps and the row grows";
    // Only the headings with a step draw a chip.
    EXPECT_FALSE(view.find("back")->childItems().back()->isVisible());

    view.click(*view.find("header.back"));
    EXPECT_EQ(view.root()->property("events").toStringList(), (QStringList{"leading", "dismiss"}));
    EXPECT_TRUE(chrome::stepChip(std::nullopt, 5).isEmpty());
    EXPECT_EQ(chrome::stepChip(7, 2).value("text"), "7 / 2") << "nothing checks the bounds";
}

TEST(VelmorStepMark, ShowsDoneAndPendingAndSaysNothingItself) {
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            width: 100; height: 40; color: VelmorSemanticColor.ground
            Row {
                x: 8; y: 8; spacing: 16
                VelmorStepMark { objectName: "done"; done: true }
                VelmorStepMark { objectName: "pending"; done: false }
            }
        })");
    view.save("step-marks");
    EXPECT_EQ(view.find("done")->width(), 24);
    const auto picture = view.render(2);
    // The done mark is filled green at its centre; the pending one is empty there.
    EXPECT_EQ(picture.pixelColor(2 * (8 + 12), 2 * (8 + 3)), QColor("#93BB8E"));
    EXPECT_EQ(picture.pixelColor(2 * (8 + 40 + 12), 2 * (8 + 12)),
              picture.pixelColor(2 * 4, 2 * 4));
    EXPECT_EQ(chrome::spokenState(VelmorStepMark::State::done), "Done");
    EXPECT_EQ(chrome::spokenState(VelmorStepMark::State::pending), "Not started");
}

TEST(VelmorWaitPill, SpinsUnlessMotionIsHeld) {
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            width: 260; height: 44; color: VelmorSemanticColor.ground
            VelmorWaitPill { x: 8; y: 8; text: "waiting for the host"; identifier: "pair.waiting" }
        })");
    EXPECT_NE(view.find("waitPill.spinner"), nullptr);
    view.save("wait-pill-spinning");
    EXPECT_EQ(accessibleOf(view.find("pair.waiting"))->text(QAccessible::Name),
              "waiting for the host");

    const double spinningWidth = view.find("pair.waiting")->width();
    motion(view)->setProperty("reduceMotion", true);
    ASSERT_NE(view.find("waitPill.dot"), nullptr);
    view.save("wait-pill-held");
    // The still dot stands in the row by its own 8 points, so the text moves in beside it.
    EXPECT_EQ(view.find("waitPill.dot")->width(), 8);
    EXPECT_EQ(view.find("pair.waiting")->width(), spinningWidth - 8);
    motion(view)->setProperty("reduceMotion", false);
    EXPECT_NE(view.find("waitPill.spinner"), nullptr);
    motion(view)->setProperty("lowPowerMode", true);
    EXPECT_NE(view.find("waitPill.dot"), nullptr);
}

TEST(VelmorCapsules, FillTheWidthWithTheirColoursAndReportTheTap) {
    const auto source = screenOf("", "property int taps", R"(
        VelmorPrimaryCapsule {
            x: 16; width: parent.width - 32
            title: "Open claude"; systemImage: "terminal"; identifier: "capsule.primary"
            onClicked: root.taps++
        }
        VelmorSecondaryCapsule {
            x: 16; width: parent.width - 32
            title: "New workspace"; identifier: "capsule.secondary"
        }
        VelmorPrimaryCapsule {
            x: 16; width: parent.width - 32
            title: "Open a pane whose title is far too long to fit on one line of the capsule"
            identifier: "capsule.long"
        }
        VelmorSecondaryCapsule {
            x: 16; width: parent.width - 32; minimumHeight: 30
            title: "Open a pane whose title is far too long to fit on one line of the capsule"
            identifier: "capsule.low"
        })");
    auto view = kitView(source);
    view.save("capsules");
    auto* primary = view.find("capsule.primary");
    EXPECT_EQ(primary->width(), 358);
    EXPECT_EQ(primary->height(), 50);
    // Only the sides are padded: two lines of title fit in the least height, and a lower least
    // height gives way to the title alone.
    EXPECT_EQ(view.find("capsule.long")->height(), 50);
    auto* low = view.find("capsule.low");
    EXPECT_GT(low->height(), 30);
    EXPECT_LT(low->height(), 50);
    EXPECT_EQ(accessibleOf(primary)->text(QAccessible::Name), "Open claude");
    view.click(*primary);
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);

    const auto picture = view.render(1);
    EXPECT_EQ(picture.pixelColor(30, 16 + 25), QColor("#E8E3D2"));
}

class VelmorCodeBlockTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    std::vector<SensoryFeedback> played;
    VelmorCodeBlockPresenter block{scheduler, "curl -fsSL https://velmor.example/install.sh | sh",
                                   "setUpHost.install", systemPasteboard(),
                                   [this](SensoryFeedback cue) { played.push_back(cue); }};
    VelmorCodeBlockPresenter longBlock{
        scheduler,
        "duvidud pair --host a-rather-long-host-name.example.internal --label "
        "\"the attic build server\" --valid-for 120",
        "long", systemPasteboard()};

    RenderedView view() {
        return kitView(screenOf("", "required property var block\nrequired property var longBlock",
                                R"(
            VelmorCodeBlock { x: 16; width: parent.width - 32; presenter: root.block }
            VelmorCodeBlock { x: 16; width: parent.width - 32; presenter: root.longBlock })"),
                       {{"block", object(&block)}, {"longBlock", object(&longBlock)}});
    }
};

TEST_F(VelmorCodeBlockTest, ATapCopiesTheCommandAndConfirmsItFor1point5Seconds) {
    QGuiApplication::clipboard()->setText("something else");
    auto shown = view();
    shown.save("code-block-idle");
    auto* button = shown.find("setUpHost.install");
    auto* accessible = accessibleOf(button);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              "Copy curl -fsSL https://velmor.example/install.sh | sh");
    EXPECT_EQ(accessible->text(QAccessible::Description), "");
    EXPECT_GE(button->height(), 40);
    EXPECT_GT(shown.find("long")->height(), button->height()) << "a long command wraps";

    shown.click(*button);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "curl -fsSL https://velmor.example/install.sh | sh");
    EXPECT_TRUE(block.copied());
    EXPECT_EQ(accessible->text(QAccessible::Description), "Copied");
    EXPECT_EQ(shown.find("setUpHost.install.checkmark")->opacity(), 1);
    EXPECT_EQ(played, std::vector{SensoryFeedback{SensoryFeedback::Kind::success}});
    shown.save("code-block-copied");

    // A second tap plays no second cue and restarts the period from itself.
    scheduler.advance(1s);
    shown.click(*button);
    EXPECT_EQ(played.size(), 1u);
    scheduler.advance(1400ms);
    EXPECT_TRUE(block.copied());
    scheduler.advance(100ms);
    EXPECT_FALSE(block.copied());
    EXPECT_EQ(accessible->text(QAccessible::Description), "");
    EXPECT_FALSE(scheduler.hasPendingWork());

    shown.click(*button);
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(VelmorCodeBlockTest, LeavingTheScreenWhileCopiedDropsTheResetAndKeepsTheFlag) {
    {
        auto shown = view();
        shown.click(*shown.find("setUpHost.install"));
    }
    EXPECT_FALSE(scheduler.hasPendingWork());
    scheduler.advance(5s);
    EXPECT_TRUE(block.copied());
}

TEST(VelmorAssuranceCard, DividesItsRowsAndNamesEachByThePrefix) {
    const std::vector<VelmorAssurance> one{
        {"mutual", "checkmark.shield", "Both sides verify each other", "phone ⇄ velmord"}};
    auto three = SetUpHostModel::alwaysTrue();
    three[2].caption = "no push credentials, no key routing, no relay that could read a word of "
                       "what passes between the phone and the host";
    auto view = kitView(screenOf("", R"(
        required property var one
        required property var three)",
                                 R"(
        VelmorAssuranceCard { x: 16; width: parent.width - 32; rows: root.three; identifierPrefix: "setUpHost.alwaysTrue" }
        VelmorAssuranceCard { x: 16; width: parent.width - 32; rows: root.one; identifierPrefix: "" }
        VelmorAssuranceCard { objectName: "empty"; x: 16; width: parent.width - 32; rows: []; identifierPrefix: "empty" })"),
                        {{"one", chrome::toVariant(one)}, {"three", chrome::toVariant(three)}});
    view.save("assurance-cards");

    // Dividers stand before the second and third rows only.
    EXPECT_FALSE(view.find("setUpHost.alwaysTrue.divider.0")->isVisible());
    EXPECT_TRUE(view.find("setUpHost.alwaysTrue.divider.1")->isVisible());
    EXPECT_TRUE(view.find("setUpHost.alwaysTrue.divider.2")->isVisible());
    EXPECT_FALSE(view.find(".divider.0")->isVisible());
    auto* row = view.find("setUpHost.alwaysTrue.approvals");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(accessibleOf(row)->text(QAccessible::Name),
              "Nothing auto-approves, every answer is typed into your own TUI");
    EXPECT_GE(row->height(), 55);
    EXPECT_GT(view.find("setUpHost.alwaysTrue.hosts")->height(), row->height() + 10)
        << "a long caption wraps";
    EXPECT_NE(view.find(".mutual"), nullptr);
    EXPECT_EQ(view.find("empty")->height(), 0);
}

TEST(FoldHeroView, RendersTheFoldAndItsSettledMark) {
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            id: root
            property real elapsed
            width: 270; height: 300; color: VelmorSemanticColor.ground
            FoldHeroCanvas {
                objectName: "canvas"
                anchors.centerIn: parent
                width: boardWidth; height: width / aspectRatio
                elapsed: root.elapsed
                sageColor: VelmorSemanticColor.muted
                boneColor: VelmorSemanticColor.accent
                emberColor: VelmorSemanticColor.ember
            }
        })");
    EXPECT_NEAR(view.find("canvas")->height(), 266.5, 0.1);
    for (const double elapsed : {0.3, 0.9, 1.7, 2.5, 3.1, 3.2}) {
        view.root()->setProperty("elapsed", elapsed);
        view.save(fmt::format("hero-{:.1f}s", elapsed));
    }
    // Only the ember lands after 3.1 s, at the top of the board.
    view.root()->setProperty("elapsed", 0.0);
    const auto empty = view.render(1);
    EXPECT_EQ(empty.pixelColor(135, 150), empty.pixelColor(2, 2)) << "nothing at 0 s";
}

TEST(FoldHeroPresenter, DrawsNoFrameOnceSettled) {
    ManualScheduler scheduler;
    FoldHeroPresenter hero(scheduler);
    hero.shown(false);
    EXPECT_EQ(hero.frames(), 1);
    scheduler.advance(1s);
    EXPECT_EQ(hero.frames(), 31) << "30 frames a second";
    EXPECT_NEAR(hero.elapsed(), 1.0, 1e-6);
    EXPECT_FALSE(hero.settled());
    scheduler.advance(2200ms);
    EXPECT_TRUE(hero.settled());
    EXPECT_EQ(hero.elapsed(), 3.2);
    const int final = hero.frames();
    EXPECT_FALSE(scheduler.hasPendingWork());
    scheduler.advance(10s);
    EXPECT_EQ(hero.frames(), final);

    // Lifting a hold, or showing again, starts nothing.
    hero.setHeld(false);
    hero.shown(false);
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST(FoldHeroPresenter, HeldMotionShowsTheFinalMarkAtOnce) {
    ManualScheduler scheduler;
    FoldHeroPresenter held(scheduler);
    held.shown(true);
    EXPECT_TRUE(held.settled());
    EXPECT_EQ(held.elapsed(), 3.2);
    EXPECT_EQ(held.frames(), 1);
    EXPECT_FALSE(scheduler.hasPendingWork());

    // A hold that comes midway settles the mark and stops the frames.
    FoldHeroPresenter midway(scheduler);
    midway.shown(false);
    scheduler.advance(500ms);
    midway.setHeld(true);
    EXPECT_TRUE(midway.settled());
    EXPECT_FALSE(scheduler.hasPendingWork());
    midway.setHeld(false);
    EXPECT_FALSE(scheduler.hasPendingWork());

    // Going away stops the assembly where it stands.
    FoldHeroPresenter gone(scheduler);
    gone.shown(false);
    scheduler.advance(300ms);
    gone.hidden();
    EXPECT_FALSE(scheduler.hasPendingWork());
    EXPECT_FALSE(gone.settled());
}

TEST(FoldHeroView, FollowsTheMotionGate) {
    ManualScheduler scheduler;
    FoldHeroPresenter hero(scheduler);
    const auto source = R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            id: root
            required property FoldHeroPresenter hero
            width: 300; height: 300; color: VelmorSemanticColor.ground
            FoldHeroView { anchors.fill: parent; presenter: root.hero }
        })";
    {
        auto view = kitView(source, {{"hero", object(&hero)}});
        EXPECT_NE(view.find("firstRun.mark"), nullptr);
        EXPECT_FALSE(hero.settled());
        scheduler.advance(1500ms);
        view.save("hero-view-assembling");
        motion(view)->setProperty("reduceMotion", true);
        EXPECT_TRUE(hero.settled()) << "a hold settles the mark at once";
        EXPECT_FALSE(scheduler.hasPendingWork());
        view.save("hero-view-settled");
    }
    // With reduced motion from the start, the first frame is the final mark and no other comes.
    FoldHeroPresenter reduced(scheduler);
    RenderedView view(source, {{"hero", object(&reduced)}}, {}, [](QQmlEngine& engine) {
        useKitViewsModule(engine, markImages());
        engine.singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, "VelmorMotion"))
            ->setProperty("reduceMotion", true);
    });
    EXPECT_TRUE(reduced.settled());
    EXPECT_EQ(reduced.frames(), 1);
    EXPECT_FALSE(scheduler.hasPendingWork());
    view.save("hero-view-reduced-motion");
}

TEST(FoldHeroView, WaitsForItsWindowUnlessMotionIsStillByChoiceAndPausesWhileHidden) {
    ManualScheduler scheduler;
    const auto source = R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            id: root
            required property FoldHeroPresenter hero
            property bool showHero: false
            width: 300; height: 300; color: VelmorSemanticColor.ground
            FoldHeroView { anchors.fill: parent; visible: root.showHero; presenter: root.hero }
        })";

    // Shown behind another window, the hero waits for the front; reduced motion doesn't wait.
    FoldHeroPresenter behind(scheduler);
    auto view = kitView(source, {{"hero", object(&behind)}});
    QWindow other;
    other.resize(10, 10);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    view.root()->setProperty("showHero", true);
    EXPECT_EQ(behind.frames(), 0);
    EXPECT_FALSE(scheduler.hasPendingWork());
    motion(view)->setProperty("reduceMotion", true);
    EXPECT_TRUE(behind.settled()) << "the final mark at once, window in front or not";
    EXPECT_EQ(behind.frames(), 1);
    other.hide();

    // Hidden midway, the hero draws nothing; shown again, it settles 3.2 s after its own start.
    FoldHeroPresenter paused(scheduler);
    auto front = kitView(source, {{"hero", object(&paused)}});
    front.root()->setProperty("showHero", true);
    scheduler.advance(500ms);
    front.root()->setProperty("showHero", false);
    EXPECT_FALSE(scheduler.hasPendingWork());
    const int framesWhenHidden = paused.frames();
    scheduler.advance(1s);
    EXPECT_EQ(paused.frames(), framesWhenHidden);
    front.root()->setProperty("showHero", true);
    EXPECT_NEAR(paused.elapsed(), 1.5, 1e-6);
    scheduler.advance(1699ms);
    EXPECT_FALSE(paused.settled());
    scheduler.advance(1ms);
    EXPECT_TRUE(paused.settled());
    EXPECT_FALSE(scheduler.hasPendingWork());
}

FirstPaneCard::Host studio{{0x0a}, "Studio", "studio.local"};

TEST(FirstPaneCardView, DrawsEachStepWithItsMark) {
    CatalogSnapshot snapshot;
    snapshot.sessions = {{"s", "main"}};
    snapshot.workspaces = {{"w", "s", "/src", "velmor-client-monorepo-with-a-long-name"}};
    snapshot.tabs = {{"t", "w", ""}};
    Pane pane;
    pane.paneId = "p";
    pane.tabId = "t";
    pane.title = "claude · refactor the pairing handshake";
    snapshot.panes = {pane};
    Attention needs;
    needs.paneId = "p";
    needs.kind = AttentionKind::needsYou;
    snapshot.attention = {needs};
    CatalogSnapshot empty;
    empty.sessions = {{"s", "main"}};

    const std::vector<std::pair<std::string, FirstPaneCard>> cards{
        {"waiting", FirstPaneCard::derive(studio, std::nullopt)},
        {"needs-you", FirstPaneCard::derive(studio, snapshot)},
        {"first-agent", FirstPaneCard::derive(studio, empty)},
    };
    for (const auto& [name, card] : cards) {
        auto view =
            kitView(screenOf("",
                             "required property var rows\nrequired property string "
                             "actionTitle\nproperty int taps",
                             R"(
            FirstPaneCardView {
                x: 16; width: parent.width - 32
                rows: root.rows; actionTitle: root.actionTitle
                onActionTapped: root.taps++
            })"),
                    {{"rows", chrome::toVariant(card.rows())},
                     {"actionTitle", QString::fromStdString(card.actionTitle().value_or(""))}});
        view.save("first-pane-" + name);
        auto* paired = view.find("firstPane.paired");
        ASSERT_NE(paired, nullptr);
        EXPECT_EQ(accessibleOf(paired)->text(QAccessible::Name),
                  "Paired, studio.local · verified by you. Done");
        auto* action = view.find("firstPane.action");
        EXPECT_EQ(action->isVisible(), card.actionTitle().has_value()) << name;
        if (action->isVisible()) {
            view.click(*action);
            EXPECT_EQ(view.root()->property("taps").toInt(), 1);
        }
    }
}

TEST(SetupCardView, ListsWhatIsNotSetUpWithItsActions) {
    HookProfile launchOnly;
    launchOnly.state = HookInstallState::launchOnly;
    launchOnly.profilePath = "/Users/someone/.claude-work-profile-with-a-long-folder-name";
    HookProfile trusting;
    trusting.state = HookInstallState::installed;
    trusting.awaitingTrust = true;
    HookProfile installed;
    installed.state = HookInstallState::installed;
    TamloState below;
    below.state = TamloStateValue::BelowFloor{{"0.7.0", "0.9.0", ""}};
    SetupFacts facts{{{{0x0a}, "Studio", "studio.local", {launchOnly}, below, false},
                      {{0x0b}, "Attic", "attic", {trusting}, std::nullopt, false},
                      {{0x0c}, "Lab", "lab", {installed}, std::nullopt, true},
                      {{0x0d}, "Box", "box", {installed}, std::nullopt, false}},
                     SetupFacts::SystemPermission::authorized,
                     true};
    auto view = kitView(screenOf("", "required property var rows\nproperty string tapped", R"(
            SetupCardView {
                x: 16; width: parent.width - 32; rows: root.rows
                onActionTapped: id => root.tapped = id
            })"),
                        {{"rows", chrome::toVariant(SetupCardViewModel::rows(facts))}});
    view.save("setup-card");
    EXPECT_EQ(accessibleOf(view.find("setup.trust.0b"))->text(QAccessible::Name),
              "Hooks await review in Codex. run /hooks in codex on attic.");
    EXPECT_EQ(view.find("setup.trust.0b.action")->isVisible(), false);
    auto* update = view.find("setup.tamlo.0a.action");
    EXPECT_EQ(accessibleOf(update)->text(QAccessible::Name), "Update Tamlo");
    view.click(*update);
    EXPECT_EQ(view.root()->property("tapped").toString(), "tamlo.0a");
    EXPECT_NE(view.find("setup.push.0d"), nullptr);
}

TEST(SetUpHostView, SwitchesEveryPlatformTextAndCopiesItsCommands) {
    ManualScheduler scheduler;
    int scans = 0, closes = 0;
    SetUpHostPresenter presenter(scheduler,
                                 {.onScan = [&] { ++scans; }, .onClose = [&] { ++closes; }});
    auto view = kitView(R"(
        import QtQuick
        import VelmorKitViews
        SetUpHostView { required property SetUpHostPresenter host; width: 390; presenter: host })",
                        {{"host", object(&presenter)}});
    view.save("set-up-mac");
    // On a Mac pairing is a button in the app; on Linux a command to copy.
    EXPECT_TRUE(view.find("setUpHost.pair.mac")->isVisible());
    EXPECT_FALSE(view.find("setUpHost.pair.linux")->isVisible());
    EXPECT_EQ(accessibleOf(view.find("onboarding.step"))->text(QAccessible::Name), "Step 1 of 2");

    view.click(*view.find("setUpHost.platform.linux"));
    EXPECT_EQ(presenter.model().platform, SetUpHostModel::Platform::linuxHost);
    view.save("set-up-linux");
    EXPECT_FALSE(view.find("setUpHost.pair.mac")->isVisible());
    EXPECT_EQ(view.find("setUpHost.install.linux.command")->property("text").toString(),
              QString::fromStdString(presenter.model().installCommand()));
    view.click(*view.find("setUpHost.pair.linux"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "duvidud pair");
    view.click(*view.find("setUpHost.scan"));
    view.click(*view.find("header.close"));
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace velmor::testing
