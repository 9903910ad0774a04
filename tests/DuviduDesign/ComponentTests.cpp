#include "DuviduDesign/ContinuousCorners.h"
#include "DuviduDesign/DesktopSettings.h"
#include "DuviduDesign/LowPowerMode.h"
#include "DuviduDesign/VelmorSymbol.h"
#include "support/View/DisabledChanges.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDBusConnection>
#include <QFont>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmor::testing {
namespace {

constexpr const char* twoButtons = R"(
    import QtQuick
    import DuviduDesign
    Row {
        spacing: 8
        padding: 8
        property int clicks: 0
        VelmorButton { objectName: "first"; text: "First"; padding: 10 }
        VelmorButton {
            objectName: "second"; text: "Second"; accessibleName: "Second button"; padding: 10
            onClicked: parent.clicks++
        }
    })";

QAccessibleInterface* accessible(QQuickItem* item) {
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(item);
}

QObject* singleton(RenderedView& view, const char* name) {
    return view.engine().singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, name));
}

QObject* motion(RenderedView& view) {
    return singleton(view, "VelmorMotion");
}

TEST(VelmorButton, IsReachedByTabAndPressedByKeyOrPointer) {
    RenderedView view(twoButtons);
    view.save("focus-none");
    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Tab);
    ASSERT_NE(view.focusedItem(), nullptr);
    EXPECT_EQ(view.focusedItem()->objectName(), "second");
    view.save("focus-second");
    view.pressKey(Qt::Key_Space);
    view.pressKey(Qt::Key_Return);
    view.pressKey(Qt::Key_Enter);
    view.click(*view.find("second"));
    EXPECT_EQ(view.root()->property("clicks").toInt(), 4);

    view.find("second")->setEnabled(false);
    view.pressKey(Qt::Key_Return);
    view.click(*view.find("second"));
    EXPECT_EQ(view.root()->property("clicks").toInt(), 4);
}

TEST(VelmorButton, SpeaksItsRoleAndNameAndRefusesAPressWhileDisabled) {
    RenderedView view(twoButtons);
    QQuickItem* second = view.find("second");
    QAccessibleInterface* button = accessible(second);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Second button");
    ASSERT_NE(button->actionInterface(), nullptr);

    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.root()->property("clicks").toInt(), 1);
    second->setEnabled(false);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.root()->property("clicks").toInt(), 1);
}

/// The names of the elements below the item, as an assistive technology walks them, indented by
/// depth.
void walk(QAccessibleInterface* element, int depth, std::vector<std::string>& names) {
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface* child = element->child(i);
        names.push_back(std::string(2 * depth, ' ') + child->text(QAccessible::Name).toStdString());
        walk(child, depth + 1, names);
    }
}

TEST(VelmorButton, SpeaksAsOneElementAndNotWhileHidden) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Column {
            VelmorButton {
                accessibleName: "Work, 75 percent left"
                contentItem: Row {
                    VelmorText { text: "Work" }
                    VelmorText { text: "75" }
                }
            }
            VelmorButton { visible: false; text: "Install" }
            VelmorText { visible: false; text: "installing…" }
            Item {
                Accessible.role: Accessible.Grouping
                Accessible.name: "Codex installed"
                implicitWidth: 40
                implicitHeight: 20
                VelmorText { text: "Codex" }
            }
        })");
    QAccessible::setActive(true);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view.window());
    ASSERT_NE(window, nullptr);
    std::vector<std::string> names;
    walk(window, 0, names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Work, 75 percent left", "Codex installed", "  Codex"}));
}

// Every state but the disabled one, to show that nothing else moves with it.
quint64 otherStates(QAccessible::State state) {
    state.disabled = false;
    quint64 bits = 0;
    static_assert(sizeof state == sizeof bits);
    std::memcpy(&bits, &state, sizeof bits);
    return bits;
}

TEST(VelmorButton, IsDisabledForAssistiveTechnologiesExactlyWhileItOrAnAncestorIs) {
    DisabledChanges changes;
    RenderedView view(twoButtons);
    QQuickItem* first = view.find("first");
    QQuickItem* second = view.find("second");
    QAccessibleInterface* firstButton = accessible(first);
    QAccessibleInterface* secondButton = accessible(second);
    const quint64 others = otherStates(secondButton->state());
    EXPECT_FALSE(secondButton->state().disabled);

    second->setEnabled(false);
    EXPECT_TRUE(secondButton->state().disabled);
    EXPECT_EQ(otherStates(secondButton->state()), others);
    EXPECT_EQ(changes.take(second), 1);
    second->setEnabled(true);
    EXPECT_FALSE(secondButton->state().disabled);
    EXPECT_EQ(changes.take(second), 1);

    // A disabled ancestor disables both, and each says so.
    view.root()->setEnabled(false);
    EXPECT_TRUE(firstButton->state().disabled);
    EXPECT_TRUE(secondButton->state().disabled);
    EXPECT_EQ(changes.take(first), 1);
    EXPECT_EQ(changes.take(second), 1);
    // One disabled of its own stays so, unannounced, when the ancestor is enabled again.
    second->setEnabled(false);
    view.root()->setEnabled(true);
    EXPECT_FALSE(firstButton->state().disabled);
    EXPECT_TRUE(secondButton->state().disabled);
    EXPECT_EQ(changes.take(first), 1);
    EXPECT_EQ(changes.take(second), 0);
}

TEST(VelmorButton, AnnouncesEachChangeOnceWhateverBecomesOfItsInterfaces) {
    DisabledChanges changes;
    // Qt makes more than one interface for an item of a component derived in QML.
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Row {
            component Pill: VelmorButton { padding: 10 }
            Pill { objectName: "first"; text: "First" }
            Pill { objectName: "second"; text: "Second" }
        })");
    QQuickItem* second = view.find("second");
    QAccessibleInterface* button = accessible(second);
    second->setEnabled(false);
    EXPECT_TRUE(button->state().disabled);
    EXPECT_EQ(changes.take(second), 1);

    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(button));
    second->setEnabled(true);
    EXPECT_EQ(changes.take(second), 1) << "the change is announced without the interface too";
    button = accessible(second);
    EXPECT_FALSE(button->state().disabled);
    second->setEnabled(false);
    EXPECT_EQ(changes.take(second), 1);

    // A button goes while its interface is held, which goes with it.
    QQuickItem* first = view.find("first");
    const QAccessible::Id firstId = QAccessible::uniqueId(accessible(first));
    delete first;
    EXPECT_EQ(QAccessible::accessibleInterface(firstId), nullptr);
    view.root()->setEnabled(false);
    second->setEnabled(true);
    EXPECT_TRUE(button->state().disabled);
    EXPECT_EQ(changes.take(second), 0) << "still disabled by the row";
}

TEST(VelmorButton, FadesAndShrinksWhilePressedUnlessMotionIsReduced) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        VelmorButton { text: "Press"; padding: 12; pressMilliseconds: 0 })");
    view.press(*view.root());
    EXPECT_DOUBLE_EQ(view.root()->opacity(), 0.86);
    EXPECT_DOUBLE_EQ(view.root()->scale(), 0.97);
    view.release(*view.root());
    EXPECT_DOUBLE_EQ(view.root()->scale(), 1);

    motion(view)->setProperty("reduceMotion", true);
    view.press(*view.root());
    EXPECT_DOUBLE_EQ(view.root()->opacity(), 0.86);
    EXPECT_DOUBLE_EQ(view.root()->scale(), 1);
}

TEST(VelmorMotionHold, HoldsForReducedMotionLowPowerOrAWindowNotInFront) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        VelmorMotionHold { width: 10; height: 10 })");
    const auto held = [&] { return view.root()->property("held").toBool(); };
    EXPECT_FALSE(held());
    motion(view)->setProperty("lowPowerMode", true);
    EXPECT_TRUE(held());
    motion(view)->setProperty("lowPowerMode", false);
    EXPECT_FALSE(held()) << "leaving low-power mode lets motion resume";
    motion(view)->setProperty("reduceMotion", true);
    EXPECT_TRUE(held());
    motion(view)->setProperty("reduceMotion", false);
    view.window()->hide();
    EXPECT_TRUE(held()) << "a closed window holds its motion";
}

// As the power-profiles daemon announces a change of its active profile.
void announceProfile(const char* profile) {
    ASSERT_TRUE(QMetaObject::invokeMethod(
        &LowPowerMode::shared(), "propertiesChanged", Q_ARG(QString, "net.hadess.PowerProfiles"),
        Q_ARG(QVariantMap, (QVariantMap{{"ActiveProfile", QString(profile)}})),
        Q_ARG(QStringList, {})));
}

TEST(VelmorMotionHold, FollowsTheSystemsLowPowerMode) {
    announceProfile("power-saver");
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        VelmorMotionHold { width: 10; height: 10 })");
    EXPECT_TRUE(view.root()->property("held").toBool()) << "held from the start";
    announceProfile("balanced");
    EXPECT_FALSE(view.root()->property("held").toBool());
    announceProfile("power-saver");
    EXPECT_TRUE(view.root()->property("held").toBool());
    announceProfile("performance");
}

// As the desktop's settings portal announces a changed setting.
void announceSetting(const char* group, const char* key, const QVariant& value) {
    ASSERT_TRUE(QMetaObject::invokeMethod(&DesktopSettings::shared(), "settingChanged",
                                          Q_ARG(QString, group), Q_ARG(QString, key),
                                          Q_ARG(QDBusVariant, QDBusVariant(value))));
}

// The tests start from the same settings on any desktop: the machine's portal, which would answer
// with the user's contrast and text size some time into a test, is never asked.
TEST(DesktopSettings, AreNotReadFromTheDesktopThatTheTestsRunOn) {
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
}

TEST(DesktopSettings, TurnContrastAndMotionWithTheDesktop) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        VelmorText { text: "Secondary"; color: VelmorSemanticColor.text2 })");
    const auto color = [&] { return view.root()->property("color").value<QColor>(); };
    EXPECT_EQ(color(), QColor(210, 216, 206));
    announceSetting("org.freedesktop.appearance", "contrast", 1u);
    EXPECT_EQ(color(), QColor(236, 239, 232));
    announceSetting("org.freedesktop.appearance", "contrast", 0u);
    EXPECT_EQ(color(), QColor(210, 216, 206));

    announceSetting("org.gnome.desktop.interface", "enable-animations", false);
    EXPECT_TRUE(motion(view)->property("reduceMotion").toBool());
    announceSetting("org.gnome.desktop.interface", "enable-animations", true);
    EXPECT_FALSE(motion(view)->property("reduceMotion").toBool());
}

TEST(DesktopSettings, ScaleThePhonesTextButNotThePopoversWithTheDesktop) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Column {
            padding: 8
            VelmorText { objectName: "body"; text: "Body"; textStyle: VelmorTextStyle.body }
            VelmorText { objectName: "row"; text: "Row"; textStyle: VelmorTextStyle.macRowTitle }
            UsageRing { objectName: "ring"; diameter: 40; usedPermille: 370; centerLine1: "63" }
        })");
    const auto pixels = [&](const char* name) {
        return view.find(name)->property("font").value<QFont>().pixelSize();
    };
    const auto ringLine = [&] {
        for (QQuickItem* item : view.find("ring")->findChildren<QQuickItem*>())
            if (item->property("text") == "63" && item->property("textStyle").isValid())
                return item->property("font").value<QFont>().pixelSize();
        return 0;
    };
    EXPECT_EQ(pixels("body"), 15);
    EXPECT_EQ(ringLine(), 15);
    announceSetting("org.gnome.desktop.interface", "text-scaling-factor", 1.2);
    EXPECT_EQ(pixels("body"), 18);
    EXPECT_EQ(ringLine(), 18);
    EXPECT_EQ(pixels("row"), 13);
    view.save("text-scaled");
    announceSetting("org.gnome.desktop.interface", "text-scaling-factor", 0.0);
    EXPECT_EQ(pixels("body"), 18) << "a scale that is no size is ignored";
    announceSetting("org.gnome.desktop.interface", "text-scaling-factor", 1.0);
    EXPECT_EQ(pixels("body"), 15);
}

TEST(VelmorText, ShowsMarkupAsPlainTextAndCannotBeToldOtherwise) {
    const QString markup = "<b>phone</b><img src=\"http://velmor.example/x.png\">";
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        VelmorText { required property string label; text: label; textStyle: VelmorTextStyle.macRowTitle })",
                      {{"label", markup}});
    EXPECT_FALSE(view.root()->property("textFormat").isValid());
    const auto texts = view.root()->findChildren<QQuickItem*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->property("textFormat").toInt(), 0) << "Text.PlainText";
    EXPECT_EQ(texts[0]->property("text").toString(), markup);
    EXPECT_EQ(texts[0]->property("font").value<QFont>().family(), "Inter");

    QAccessibleInterface* label = accessible(view.root());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name), markup);
    view.save("markup");
}

TEST(VelmorText, WrapsALongTextOrElidesItOnOneLine) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Column {
            padding: 8
            spacing: 6
            VelmorText {
                objectName: "wrapped"; width: 120; wrapMode: Text.WrapAnywhere
                textStyle: VelmorTextStyle.macCodeText; color: VelmorSemanticColor.text2
                text: "SHA256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
            }
            VelmorText {
                objectName: "elided"; width: 120; elide: Text.ElideMiddle
                text: "a-very-long-host-name-that-cannot-fit.local"
            }
        })");
    view.save("wrap-and-elide");
    EXPECT_GT(view.find("wrapped")->property("lineCount").toInt(), 2);
    EXPECT_FALSE(view.find("wrapped")->property("truncated").toBool());
    EXPECT_EQ(view.find("elided")->property("lineCount").toInt(), 1);
    EXPECT_TRUE(view.find("elided")->property("truncated").toBool());
}

TEST(VelmorText, StylesSectionLabelsAndFollowsTheContrastSetting) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Column {
            padding: 8
            spacing: 4
            VelmorText { objectName: "section"; text: "Paired devices"; textStyle: VelmorTextStyle.macSectionLabel }
            VelmorText { objectName: "plain"; text: "Secondary"; color: VelmorSemanticColor.text2 }
        })");
    view.save("normal-contrast");
    QQuickItem* section = view.find("section");
    EXPECT_EQ(section->property("color").value<QColor>(), QColor(154, 166, 155));
    const auto sectionText = section->findChildren<QQuickItem*>().at(0);
    EXPECT_EQ(sectionText->property("font").value<QFont>().capitalization(), QFont::AllUppercase);

    QQuickItem* plain = view.find("plain");
    EXPECT_EQ(plain->property("color").value<QColor>(), QColor(210, 216, 206));
    QObject* palette = singleton(view, "VelmorSemanticColor");
    ASSERT_NE(palette, nullptr);
    palette->setProperty("increasedContrast", true);
    EXPECT_EQ(plain->property("color").value<QColor>(), QColor(236, 239, 232));
    EXPECT_EQ(section->property("color").value<QColor>(), QColor(210, 216, 206))
        << "a section label's own muted follows the contrast too";
    view.save("increased-contrast");
}

TEST(ContinuousCorners, EaseIntoTheEdgesAndBecomeACapsuleWhenTooLarge) {
    const QRectF card(0, 0, 200, 100);
    const QPainterPath path = continuousRoundedRect(card, 20);
    EXPECT_EQ(path.boundingRect(), card);
    // The top edge is straight until the corner starts to bend, which is farther in than a
    // circular corner of the same radius would be.
    EXPECT_TRUE(path.contains(QPointF(20 * continuousCornerReach + 1, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(4, 4)));
    EXPECT_TRUE(path.contains(QPointF(100, 50)));

    const QPainterPath capsule = continuousRoundedRect(QRectF(0, 0, 120, 36), 999);
    EXPECT_EQ(capsule.boundingRect(), QRectF(0, 0, 120, 36));
    EXPECT_TRUE(capsule.contains(QPointF(18, 18)));
    EXPECT_FALSE(capsule.contains(QPointF(2, 2)));
    EXPECT_TRUE(capsule.contains(QPointF(60, 1)));
}

TEST(ContinuousRectangle, PaintsFillAndInnerBorderCrisply) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 236; height: 76; color: VelmorSemanticColor.ground
            ContinuousRectangle {
                x: 8; y: 8; width: 120; height: 60; radius: VelmorShape.card
                color: VelmorSemanticColor.card2; borderColor: VelmorSemanticColor.lineStrong; borderWidth: 1
            }
            ContinuousRectangle {
                x: 136; y: 20; width: 92; height: 36; radius: VelmorShape.capsule
                color: VelmorSemanticColor.accent
            }
        })");
    view.save("card-and-capsule");
    const QImage image = view.render(1);
    // Inside the card, clear of the border and corners, the fill is exact.
    EXPECT_EQ(image.pixelColor(68, 38), QColor(43, 51, 44));
    // The card's one-pixel border lies on its outermost pixels, fully inside the outline.
    EXPECT_NE(image.pixelColor(68, 8), QColor(43, 51, 44));
    EXPECT_EQ(image.pixelColor(68, 7), QColor(17, 21, 18));
    EXPECT_EQ(image.pixelColor(182, 38), QColor(232, 227, 210));
    EXPECT_EQ(image.pixelColor(137, 21), QColor(17, 21, 18)) << "the capsule's corner is round";
}

// Drawn straight into the window, a rectangle keeps to the clip of what holds it, and follows its
// size.
TEST(ContinuousRectangle, KeepsToItsClipAndFollowsItsSize) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 120; height: 120; color: VelmorSemanticColor.ground
            Item {
                y: 40; width: 120; height: 40; clip: true
                ContinuousRectangle {
                    objectName: "card"
                    x: 10; y: -30; width: 100; height: 100; radius: 12
                    color: VelmorSemanticColor.accent
                }
            }
        })");
    const QColor ground(17, 21, 18);
    const QColor accent(232, 227, 210);
    QImage image = view.render(1);
    EXPECT_EQ(image.pixelColor(60, 70), accent);
    EXPECT_EQ(image.pixelColor(60, 30), ground);
    EXPECT_EQ(image.pixelColor(60, 90), ground);

    view.find("card")->setHeight(50);
    image = view.render(1);
    EXPECT_EQ(image.pixelColor(60, 50), accent);
    EXPECT_EQ(image.pixelColor(60, 70), ground);
}

TEST(VelmorSymbol, DrawsEveryNamedSymbolInItsColour) {
    const QStringList names = VelmorSymbol::names();
    EXPECT_EQ(names.size(), 36);
    EXPECT_TRUE(names.contains("terminal"));
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            required property list<string> names
            width: 8 + 24 * 9; height: 8 + 24 * 4; color: VelmorSemanticColor.ground
            Grid {
                x: 8; y: 8; columns: 9; spacing: 8
                Repeater {
                    model: parent.parent.names
                    VelmorSymbol { required property string modelData; name: modelData; color: VelmorSemanticColor.green }
                }
            }
        })",
                      {{"names", names}});
    view.save("every-symbol");
    const QImage image = view.render(2);
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixelColor(x, y) == QColor(147, 187, 142);
    EXPECT_GT(green, 18 * 40) << "each symbol covers some pixels in full";
}

} // namespace
} // namespace velmor::testing
