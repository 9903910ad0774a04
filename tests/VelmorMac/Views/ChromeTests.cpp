#include "MacViewTest.h"
#include "support/View/AssistiveTechnology.h"

#include <QAccessibleActionInterface>
#include <QFont>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace velmor::testing {
namespace {

// Every piece on the popover's background, as a screen lays them out.
constexpr const char* gallery = R"(
    import QtQuick
    import QtQuick.Layouts
    import DuviduDesign
    import VelmorMacViews
    Rectangle {
        width: 340
        height: column.implicitHeight + 32
        color: MacBoardRawColor.popover
        ColumnLayout {
            id: column
            x: 16; y: 16; width: 308
            spacing: 8
            MacNavBackButton {
                accessibilityTitle: "Account"
                spacing: 10
                accessory: MacAppMarkTile {}
                titleRow: VelmorText { text: "Velmor"; textStyle: VelmorTextStyle.macNavTitle }
                subtitleRow: MacHostLine { hostName: "studio.local"; suffix: "v1.4.2" }
                Layout.fillWidth: true
            }
            MacBoardRule {}
            Item {
                implicitHeight: 56
                Layout.fillWidth: true
                MacBoardCard { anchors.fill: parent; radius: 12 }
                RowLayout {
                    anchors.fill: parent; anchors.margins: 12; spacing: 8
                    MacAppMarkTile {}
                    VelmorText { text: "A card"; textStyle: VelmorTextStyle.macRowTitle; Layout.fillWidth: true }
                    MacDotChip { label: "running"; fill: VelmorSemanticColor.greenSoft; tone: VelmorSemanticColor.green }
                    MacDotChip { label: "stopped"; fill: VelmorSemanticColor.redSoft; tone: VelmorSemanticColor.red }
                }
            }
            MacCodeBlock { text: "brew install tamlo"; copyable: true }
            MacCodeBlock { text: "curl -fsSL https://velmor.example/install/a/very/long/path/that/runs/on/and/on.sh | sh" }
            MacHostLine { prefix: "on "; hostName: "a-very-long-host-name-that-will-not-fit-in-the-row.local"; suffix: "v1.4.2"; Layout.fillWidth: true }
            MacHostLine { hostName: "a-very-long-host-name-that-will-not-fit-in-the-row-either.local"; Layout.fillWidth: true }
            RowLayout {
                spacing: 8
                MacPillButtonStyle { text: "Cancel"; fill: VelmorSemanticColor.tint; foreground: VelmorSemanticColor.text }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                MacPillButtonStyle { text: "Revoke"; fill: VelmorSemanticColor.red; foreground: VelmorSemanticColor.text }
            }
            MacFullWidthPrimaryButton { title: "Pair an iPhone…"; identifier: "mac.test.primary" }
        }
    })";

TEST(MacBoardChrome, DrawsEveryPieceOnThePopover) {
    auto view = macView(gallery);
    view.save("gallery");
    view.pressKey(Qt::Key_Tab);
    view.save("gallery-focus-back");
}

TEST(MacBoardChrome, TabReachesEveryControlInOrder) {
    auto view = macView(gallery);
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        view.pressKey(Qt::Key_Tab);
        ASSERT_NE(view.focusedItem(), nullptr);
        names << view.focusedItem()->property("accessibleName").toString();
    }
    EXPECT_EQ(names, QStringList({"Back, Account", "Copy brew install tamlo", "Cancel", "Revoke",
                                  "Pair an iPhone…"}));
}

TEST(MacBoardCard, FillsFaintlyWithTheInnerHalfOfAHairline) {
    auto view = macView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorMacViews
        Rectangle {
            width: 120; height: 80; color: "black"
            MacBoardCard { x: 10; y: 10; width: 100; height: 60; radius: 12 }
        })");
    view.save("card");
    const QImage image = view.render(1);
    EXPECT_EQ(image.pixelColor(60, 40), QColor(10, 10, 10)) << "white at 10/255 over black";
    const QColor edge = image.pixelColor(60, 10);
    EXPECT_GT(edge.red(), 10);
    EXPECT_LT(edge.red(), 20) << "half of a white-at-20 hairline";
    EXPECT_EQ(image.pixelColor(60, 9), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(11, 11), QColor(0, 0, 0)) << "the corner is round";
}

TEST(MacPillButtonStyle, FadesWhilePressedAndKeepsItsSize) {
    auto view = macView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorMacViews
        MacPillButtonStyle {
            text: "Cancel"; fill: VelmorSemanticColor.tint; foreground: VelmorSemanticColor.text
            pressMilliseconds: 0
        })");
    QQuickItem* pill = view.root();
    EXPECT_EQ(pill->height(), 36);
    EXPECT_EQ(pill->property("leftPadding").toDouble(), 20);
    EXPECT_EQ(pill->property("rightPadding").toDouble(), 20);
    const auto texts =
        pill->property("contentItem").value<QQuickItem*>()->findChildren<QQuickItem*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->property("font").value<QFont>().weight(), QFont::DemiBold);
    const QSizeF size = pill->size();
    view.press(*pill);
    EXPECT_DOUBLE_EQ(pill->opacity(), 0.86);
    EXPECT_DOUBLE_EQ(pill->scale(), 1);
    EXPECT_EQ(pill->size(), size);
    view.release(*pill);
    EXPECT_DOUBLE_EQ(pill->opacity(), 1);
}

TEST(MacFullWidthPrimaryButton, SpeaksItsTitleUnlessGivenALabel) {
    auto view = macView(R"(
        import QtQuick
        import QtQuick.Layouts
        import VelmorMacViews
        ColumnLayout {
            width: 308
            property int taps: 0
            MacFullWidthPrimaryButton { title: "Turn on"; identifier: "mac.test.short"; onClicked: parent.taps++ }
            MacFullWidthPrimaryButton {
                title: "Turn on"; identifier: "mac.test.long"
                accessibilityLabelOverride: "Turn duvidud back on"
            }
        })");
    QQuickItem* plain = view.find("mac.test.short");
    QQuickItem* labelled = view.find("mac.test.long");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(plain->width(), 308);
    EXPECT_EQ(accessibleOf(plain)->text(QAccessible::Name), "Turn on");
    EXPECT_EQ(accessibleOf(labelled)->text(QAccessible::Name), "Turn duvidud back on");
    view.click(*plain);
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
}

TEST(MacNavBackButton, CountsATapBetweenChevronAndTitleAndIsAtLeast44High) {
    auto view = macView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorMacViews
        MacNavBackButton {
            property int backs: 0
            width: 308
            accessibilityTitle: "Settings"
            spacing: 10
            titleRow: VelmorText { text: "Settings"; textStyle: VelmorTextStyle.macNavTitle }
            onBack: backs++
        })");
    QQuickItem* back = view.root();
    EXPECT_GE(back->height(), 44) << "with a title alone";
    EXPECT_EQ(accessibleOf(back)->text(QAccessible::Name), "Back, Settings");
    EXPECT_EQ(accessibleOf(back)->role(), QAccessible::Button);
    // Right of the 16-point chevron, inside the gap before the title.
    view.click(back->mapToScene(QPointF(16 + 5, back->height() / 2)));
    EXPECT_EQ(back->property("backs").toInt(), 1);
    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(back->property("backs").toInt(), 2);
    view.save("back-focused");
}

std::vector<const QObject*> checkedChanges;

void recordCheckedChange(QAccessibleEvent* event) {
    if (event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked)
        checkedChanges.push_back(event->object());
}

// A screen reader that runs when the popover opens comes before the view; one started later comes
// after it. Either reads the switch as a check box with the state that the model gives it.
TEST(MacSwitch, ReadsAsACheckBoxInTheModelsStateWhetherAccessibilityCameBeforeOrAfter) {
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "accessibility before the view" : "accessibility after the view");
        std::optional<AssistiveTechnology> bridge;
        if (before)
            bridge.emplace();
        auto view = macView(R"(
            import QtQuick
            import VelmorMacViews
            MacSwitch {
                property bool shown: true
                property var moves: []
                accessibleName: "Shown in menu bar for Work"
                checked: shown
                onToggledTo: value => moves.push(value)
            })");
        if (!before)
            bridge.emplace();
        const QAccessible::UpdateHandler previous =
            QAccessible::installUpdateHandler(recordCheckedChange);
        checkedChanges.clear();
        QQuickItem* control = view.root();
        QAccessibleInterface* toggle = accessibleOf(control);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
        EXPECT_EQ(toggle->text(QAccessible::Name), "Shown in menu bar for Work");
        EXPECT_TRUE(toggle->state().checkable);
        EXPECT_TRUE(toggle->state().checked);
        ASSERT_NE(toggle->actionInterface(), nullptr);
        EXPECT_TRUE(toggle->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));

        // Every way of moving it asks the model and leaves the switch as the model has it.
        const auto moves = [&] { return control->property("moves").toList().size(); };
        view.click(*control);
        view.pressKey(Qt::Key_Tab);
        view.pressKey(Qt::Key_Space);
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        toggle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(control->property("moves").toList(), QVariantList(4, false));
        EXPECT_TRUE(toggle->state().checked);
        EXPECT_TRUE(checkedChanges.empty());

        control->setProperty("shown", false);
        EXPECT_FALSE(toggle->state().checked);
        EXPECT_EQ(std::count(checkedChanges.begin(), checkedChanges.end(), control), 1);
        view.click(*control);
        EXPECT_EQ(control->property("moves").toList().last(), true);

        control->setEnabled(false);
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        view.click(*control);
        EXPECT_EQ(moves(), 5) << "refused while disabled";
        QAccessible::installUpdateHandler(previous);
    }
}

TEST(MacCodeBlock, OffersACopyOnlyWhenTheScreenCanCopy) {
    const QString longCommand =
        "curl -fsSL https://velmor.example/install/" + QString(60, 'x') + "/end.sh | sh";
    auto view = macView(R"(
        import QtQuick
        import QtQuick.Layouts
        import VelmorMacViews
        ColumnLayout {
            required property string command
            width: 308
            property int copies: 0
            MacCodeBlock { objectName: "plain"; text: command }
            MacCodeBlock { objectName: "copyable"; text: "brew install tamlo"; copyable: true; onCopy: parent.copies++ }
        })",
                        {{"command", longCommand}});
    view.save("code-blocks");
    QQuickItem* plain = view.find("plain");
    EXPECT_EQ(plain->height(), 34);
    QQuickItem* code = plain->findChild<QQuickItem*>("code");
    EXPECT_TRUE(code->property("truncated").toBool());
    EXPECT_EQ(code->property("elide").toInt(), Qt::ElideMiddle);

    auto buttonsOf = [](QQuickItem* block) {
        QList<QQuickItem*> shown;
        for (QQuickItem* item : block->findChildren<QQuickItem*>())
            if (item->isVisible() && item->property("accessibleName").isValid())
                shown << item;
        return shown;
    };
    EXPECT_TRUE(buttonsOf(plain).isEmpty());
    const auto copy = buttonsOf(view.find("copyable"));
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0]->property("accessibleName").toString(), "Copy brew install tamlo");
    EXPECT_TRUE(copy[0]->objectName().isEmpty());
    view.click(*copy[0]);
    EXPECT_EQ(view.root()->property("copies").toInt(), 1);
}

TEST(MacDotChip, CarriesAnIdentifierOnlyWhenGivenOne) {
    auto view = macView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorMacViews
        Row {
            MacDotChip { label: "lan"; fill: VelmorSemanticColor.chip; tone: VelmorSemanticColor.muted }
            MacDotChip { label: "relay"; fill: VelmorSemanticColor.chip; tone: VelmorSemanticColor.muted; identifier: "mac.test.chip" }
        })");
    const auto chips = view.root()->childItems();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_TRUE(chips[0]->objectName().isEmpty());
    EXPECT_EQ(chips[1]->objectName(), "mac.test.chip");
    EXPECT_EQ(chips[0]->height(), 20);
}

TEST(MacHostLine, GivesWayOnlyInTheHostName) {
    const QString longHost = QString(80, 'h') + ".local";
    auto view = macView(R"(
        import QtQuick
        import QtQuick.Layouts
        import VelmorMacViews
        ColumnLayout {
            required property string host
            width: 240
            MacHostLine { objectName: "bare"; hostName: host; Layout.fillWidth: true }
            MacHostLine { objectName: "framed"; prefix: "on "; hostName: host; suffix: "v2"; Layout.fillWidth: true }
            MacHostLine { objectName: "short"; hostName: "mini.local"; Layout.fillWidth: true }
        })",
                        {{"host", longHost}});
    view.save("host-lines");
    auto texts = [&](const char* line) {
        QList<QQuickItem*> parts;
        for (QQuickItem* item : view.find(line)->childItems())
            if (item->isVisible())
                parts << item;
        return parts;
    };
    const auto bare = texts("bare");
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0]->property("elide").toInt(), Qt::ElideMiddle);
    EXPECT_TRUE(bare[0]->property("truncated").toBool());

    const auto framed = texts("framed");
    ASSERT_EQ(framed.size(), 3);
    EXPECT_EQ(framed[1]->property("elide").toInt(), Qt::ElideRight);
    EXPECT_TRUE(framed[1]->property("truncated").toBool());
    EXPECT_FALSE(framed[0]->property("truncated").toBool());
    EXPECT_EQ(framed[2]->property("text").toString(), " · v2");
    EXPECT_FALSE(framed[2]->property("truncated").toBool());
    EXPECT_LE(framed[2]->x() + framed[2]->width(), 240.5);
    // The suffix starts where the shortened name's ellipsis ends, not where its room does.
    EXPECT_DOUBLE_EQ(framed[2]->x(),
                     framed[1]->x() + framed[1]->property("contentWidth").toDouble());
    EXPECT_LT(framed[1]->property("contentWidth").toDouble(), framed[1]->width());

    EXPECT_EQ(texts("short").size(), 1) << "nothing follows the host name without a suffix";
}

TEST(MacAppMarkTile, ShowsTheIconOrADarkSquareInItsPlace) {
    auto view = macView(R"(
        import QtQuick
        import VelmorMacViews
        Row {
            spacing: 8
            MacAppMarkTile { objectName: "icon" }
            MacAppMarkTile { objectName: "missing"; imageName: "NoSuchImage" }
        })");
    view.save("app-mark-tiles");
    EXPECT_EQ(view.find("icon")->size(), QSizeF(32, 32));
    const QImage image = view.render(2);
    const QColor ground(17, 21, 18);
    EXPECT_EQ(image.pixelColor(40 * 2 + 32, 32), ground) << "the stand-in fills its square";
    EXPECT_EQ(image.pixelColor(40 * 2 + 1, 1), QColor(0, 0, 0)) << "with a rounded corner";
    EXPECT_NE(image.pixelColor(32, 32), ground) << "the icon draws";
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 0, 0)) << "clipped to the same corner";
    QAccessibleInterface* row = accessibleOf(view.root());
    for (int i = 0; row && i < row->childCount(); ++i)
        EXPECT_NE(row->child(i)->object(), view.find("icon")) << "the tile is decorative";
}

TEST(MacScrollArea, HasABarNamedForWhatItScrollsOnlyWhileThereIsMoreToSee) {
    RenderedView view = macView(R"(
        import QtQuick
        import VelmorMacViews
        Item {
            width: 200
            height: 300
            MacScrollArea {
                objectName: "scroll"
                accessibleName: "Settings"
                width: 200
                height: 100
                contentHeight: 80
            }
        })");
    QQuickItem* scroll = view.find("scroll");
    ASSERT_NE(scroll, nullptr);
    struct Case {
        const char* what;
        double height;
        double contentHeight;
        bool visible;
        bool scrolls;
    };
    // One view through every case, as a screen's content grows and shrinks while it shows.
    for (const Case& c :
         {Case{"fits", 100, 80, true, false}, Case{"fits exactly", 100, 100, true, false},
          Case{"overflows", 100, 300, true, true}, Case{"has no room", 0, 80, true, false},
          Case{"isn't shown", 100, 300, false, false}, Case{"fits again", 100, 80, true, false},
          Case{"overflows again", 100, 101, true, true}}) {
        SCOPED_TRACE(c.what);
        scroll->setHeight(c.height);
        scroll->setProperty("contentHeight", c.contentHeight);
        scroll->setVisible(c.visible);
        view.render();
        std::vector<AccessibleElement> bars;
        std::ranges::copy_if(
            accessibleElements(view), std::back_inserter(bars),
            [](const AccessibleElement& e) { return e.role == QAccessible::ScrollBar; });
        if (c.scrolls)
            EXPECT_EQ(bars, (std::vector<AccessibleElement>{
                                {QAccessible::ScrollBar, "Settings", false}}));
        else
            EXPECT_EQ(bars, std::vector<AccessibleElement>{});
    }
}

} // namespace
} // namespace velmor::testing
