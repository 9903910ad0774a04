#include "DuviduDesign/HapticsSingleton.h"
#include "support/View/RenderedView.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

template <class Singleton>
Singleton* singleton(RenderedView& view, const char* name) {
    return view.engine().singletonInstance<Singleton*>(qmlTypeId("DuviduDesign", 1, 0, name));
}

TEST(SemanticHaptic, PlaysWhatTheChangeYieldsAndNothingForNone) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Item {
            id: pill
            width: 10; height: 10
            property string pillState: "idle"
            SemanticHaptic {
                trigger: pill.pillState
                event: (before, after) => after === "failed" ? HapticEvent.pillFailed
                                        : before === "idle" && after === "working" ? HapticEvent.pillWorkingStarted
                                        : HapticEvent.none
            }
        })");
    auto* haptics = singleton<HapticsSingleton>(view, "VelmorHaptics");
    std::vector<SensoryFeedback> felt;
    haptics->setPlayer([&](SensoryFeedback feedback) { felt.push_back(feedback); });
    QSignalSpy played(haptics, &HapticsSingleton::played);

    for (const char* state : {"working", "waiting", "failed", "failed"})
        view.root()->setProperty("pillState", state);
    ASSERT_EQ(played.size(), 2) << "the first value plays nothing, nor a change that yields none";
    EXPECT_EQ(played[0][0].toInt(), static_cast<int>(HapticEvent::pillWorkingStarted));
    EXPECT_EQ(felt.back(), SensoryFeedback{SensoryFeedback::Kind::error});
}

TEST(SemanticHapticOnAppear, PlaysEachTimeTheViewAppears) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Item {
            width: 10; height: 10
            Item {
                objectName: "card"
                SemanticHapticOnAppear { event: HapticEvent.pairingSASConfirmed }
                SemanticHapticOnAppear { }
            }
        })");
    auto* haptics = singleton<HapticsSingleton>(view, "VelmorHaptics");
    QSignalSpy played(haptics, &HapticsSingleton::played);
    QQuickItem* card = view.find("card");
    card->setVisible(false);
    card->setVisible(true);
    card->setVisible(false);
    card->setVisible(true);
    EXPECT_EQ(played.size(), 2) << "once each appearance; the cue without an event is silent";
}

TEST(LaunchProgress, ShimmersUnlessMotionIsReducedAndHoldsInAClosedWindow) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 184; height: 30; color: VelmorSemanticColor.ground
            LaunchProgress { objectName: "progress"; x: 12; y: 12 }
        })");
    QQuickItem* progress = view.find("progress");
    EXPECT_TRUE(progress->property("shimmers").toBool());
    EXPECT_TRUE(progress->property("moving").toBool());
    auto* motion = singleton<QObject>(view, "VelmorMotion");
    motion->setProperty("reduceMotion", true);
    EXPECT_FALSE(progress->property("shimmers").toBool());
    EXPECT_FALSE(progress->property("moving").toBool());
    view.save("static");
    motion->setProperty("reduceMotion", false);
    view.window()->hide();
    EXPECT_FALSE(progress->property("moving").toBool());
}

} // namespace
} // namespace velmor::testing
