#include "KitView.h"

#include "VelmorKit/Common/UsageRingStack.h"
#include "VelmorKit/Views/VelmorChip.h"
#include "VelmorKit/Views/VelmorChrome.h"
#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "VelmorKit/Views/VelmorPaneChrome.h"
#include "support/View/DisabledChanges.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;
namespace chrome = VelmorPaneChrome;
using Mode = ChatToggleViewModel::Mode;

constexpr std::uint64_t nowMs = 1'800'000'000'000;
constexpr Date now = dateFromUnixMs(nowMs);

QVariantList chips(const std::vector<VelmorChip>& chips) {
    return toVariant(chips, markImages());
}

QAccessibleInterface* accessibleOf(QQuickItem* item) {
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(item);
}

constexpr const char* chipRows = R"(
    import QtQuick
    import DuviduDesign
    import VelmorKitViews
    Rectangle {
        id: root
        required property var rows
        property string lastSelected
        width: 390; height: column.height + 16; color: VelmorSemanticColor.ground
        Column {
            id: column
            y: 8; width: root.width
            Repeater {
                model: root.rows
                VelmorChipRow {
                    required property var modelData
                    required property int index
                    objectName: "row" + index
                    width: column.width
                    chips: modelData
                    selectable: true
                    onSelected: chip => root.lastSelected = chip.identifier
                }
            }
        }
    })";

// Whether Qt's text layout, as a label lays out `text`, draws the characters of its last `part`
// from left to right.
bool drawnLeftToRight(std::string_view text, std::string_view part) {
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const qsizetype begin =
        whole.lastIndexOf(QString::fromUtf8(part.data(), qsizetype(part.size())));
    QTextLayout layout(whole, QGuiApplication::font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<qreal> xs;
    for (qsizetype at = begin; at <= begin + qsizetype(part.size()); ++at)
        xs.push_back(line.cursorToX(int(at)));
    return std::ranges::adjacent_find(xs, std::greater_equal<>()) == xs.end();
}

TEST(VelmorChipRow, DrawsTheHostsNameWithoutTurningTheChipRound) {
    constexpr std::string_view host = "\u05D0\u202E";
    EXPECT_FALSE(drawnLeftToRight(std::string(host) + " verified", " verified"));
    const auto chips = chrome::terminalChips(host, "x", std::nullopt);
    EXPECT_TRUE(drawnLeftToRight(chips.back().title, " verified"));
}

TEST(VelmorChipRow, DrawsThePaneChipsAndLetsOnlyChoicesBeTapped) {
    const QVariantList rows{
        chips(
            chrome::terminalChips("studio.local", "claude", ChatActivity{.compactedAtUnixMs = 9})),
        chips(chrome::terminalChips("", "", std::nullopt)),
        chips(chrome::chatChips(Mode::chat, "codex", 48'700, true, std::nullopt)),
        chips(chrome::exitedChips("grok", nowMs - 300'000, now)),
        chips(chrome::reconnectingChips("", now - 42s, std::nullopt, now)),
        chips(chrome::terminalChips("a-very-long-host-name-that-will-not-fit.example.internal",
                                    "<b>x</b>", std::nullopt)),
    };
    auto view = kitView(chipRows, {{"rows", rows}});
    view.save("chip-rows");

    view.click(*view.find("terminal.chip.verified"));
    EXPECT_EQ(view.root()->property("lastSelected").toString(), "terminal.chip.verified");
    view.click(*view.find("chat.chip.working"));
    EXPECT_EQ(view.root()->property("lastSelected").toString(), "terminal.chip.verified");
    view.click(*view.find("chat.chip.term"));
    EXPECT_EQ(view.root()->property("lastSelected").toString(), "chat.chip.term");

    auto* chat = accessibleOf(view.find("chat.chip.chat"));
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->role(), QAccessible::Button);
    EXPECT_EQ(chat->text(QAccessible::Name), "Chat");
    EXPECT_TRUE(chat->state().selected);
    auto* exited = accessibleOf(view.find("pane.exited.chip.state"));
    EXPECT_EQ(exited->role(), QAccessible::StaticText);
    EXPECT_EQ(exited->text(QAccessible::Name), "Exited");

    // A chip with a 44-point target keeps its capsule's height in the row.
    EXPECT_EQ(view.find("terminal.chip.verified")->height(),
              view.find("chat.chip.compacted")->height());
    // The long chip is cut to the row, not past it.
    const auto* longChip = view.find("row5")->childItems().front()->childItems().back();
    EXPECT_LE(longChip->x() + longChip->width(), 390 - 16);
}

TEST(VelmorHostChipRow, SpeaksEachHostWithItsStateAndReportsTheTap) {
    const std::vector<VelmorHostChip> hosts{
        {.id = "a",
         .title = "studio",
         .connection = HostConnectionStatus(HostPresence::connected, HostConnectionRoute::relay),
         .isSelected = true,
         .identifier = "host.a"},
        {.id = "b", .title = "<i>attic</i>", .spokenState = "asleep", .identifier = "host.b"},
        {.id = "c",
         .title = "build-server-in-the-basement-rack-3",
         .connection = HostConnectionStatus(HostPresence::unreachable, std::nullopt),
         .identifier = "host.c"},
    };
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            id: root
            required property var hosts
            property string picked
            width: 390; height: 60; color: VelmorSemanticColor.ground
            VelmorHostChipRow {
                x: 16; y: 8; width: root.width - 32
                chips: root.hosts
                onSelected: chip => root.picked = chip.id
            }
        })",
                        {{"hosts", toVariant(hosts)}});
    view.save("host-chips");

    view.click(*view.find("host.b"));
    EXPECT_EQ(view.root()->property("picked").toString(), "b");
    EXPECT_EQ(accessibleOf(view.find("host.a"))->text(QAccessible::Name),
              "studio, connected via Relay");
    EXPECT_TRUE(accessibleOf(view.find("host.a"))->state().selected);
    EXPECT_EQ(view.find("host.a")->height(), 44);
}

TEST(VelmorHostChipRow, KeepsItsHeightWithoutHosts) {
    auto view = kitView(R"(
        import VelmorKitViews
        VelmorHostChipRow { width: 200; chips: [] })");
    EXPECT_EQ(view.root()->implicitHeight(), 44);
}

constexpr const char* labelsAndBadges = R"(
    import QtQuick
    import DuviduDesign
    import VelmorKitViews
    Rectangle {
        id: root
        property int taps: 0
        width: 390; height: column.height + 32; color: VelmorSemanticColor.ground
        Column {
            id: column
            x: 16; y: 16; width: root.width - 32; spacing: 14
            VelmorSectionLabel {
                width: parent.width; title: "Hosts"; countText: "3"; accessibleName: "Hosts 3"
                identifier: "section.hosts"
            }
            VelmorSectionLabel {
                width: parent.width; title: "Agents waiting on you in every workspace of every host"
                accessibleName: "Agents"; identifier: "section.long"
            }
            VelmorNeedsYouBadge { identifier: "badge" }
            VelmorFloatingCapsule {
                width: parent.width; title: "New agent"; systemImage: "terminal"
                identifier: "capsule.new"; onTapped: root.taps++
            }
        }
    })";

TEST(VelmorSectionLabel, ShowsItsCountAndSpeaksAsOne) {
    auto view = kitView(labelsAndBadges);
    view.save("labels-and-badges");
    auto* hosts = accessibleOf(view.find("section.hosts"));
    EXPECT_EQ(hosts->text(QAccessible::Name), "Hosts 3");
    EXPECT_EQ(accessibleOf(view.find("badge"))->text(QAccessible::Name), "needs you");
    EXPECT_GE(view.find("badge")->height(), 20);
    EXPECT_EQ(view.find("capsule.new")->height(), 56);
    view.click(*view.find("capsule.new"));
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
}

constexpr const char* headers = R"(
    import QtQuick
    import DuviduDesign
    import VelmorKitViews
    Rectangle {
        id: root
        required property var buttons
        required property var back
        required property var close
        required property var identity
        property string tapped
        width: 390; height: column.height + 16; color: VelmorSemanticColor.ground
        Column {
            id: column
            y: 8; width: root.width; spacing: 8
            VelmorHeaderIsland {
                width: parent.width; title: "Hosts"; titleIdentifier: "title.hosts"
                VelmorHeaderButtonIsland {
                    buttons: root.buttons
                    onTapped: identifier => root.tapped = identifier
                }
            }
            VelmorHeaderIsland {
                objectName: "paneHeader"
                width: parent.width; title: "refactor the <b>parser</b> and its very long name"
                subtitle: "Term · web / api / services / gateway / handlers"
                titleIdentifier: "title.pane"
                leading: root.back; paneIdentity: root.identity
                onLeadingTapped: root.tapped = "back"
            }
            VelmorHeaderIsland {
                width: parent.width; title: "Pair a host"; leading: root.close
                VelmorHeaderButtonIsland { buttons: [] ; objectName: "empty" }
            }
        }
    })";

TEST(VelmorHeaderIsland, LaysOutTitleLeadingAndButtons) {
    const std::vector<VelmorHeaderButton> buttons{
        {.systemImage = "magnifyingglass", .label = "Search", .identifier = "header.search"},
        {.systemImage = "folder",
         .label = "Files",
         .identifier = "header.files",
         .visibleLabel = "Files",
         .isSelected = true},
        {.systemImage = "xmark", .label = "Stop", .identifier = "header.stop", .isEnabled = false},
    };
    QVariantList list;
    for (const auto& button : buttons)
        list.append(button.toVariant());
    const VelmorPaneHeaderIdentity identity(
        EngineMark::claude, HostPresence::connected,
        HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    auto view = kitView(headers, {{"buttons", list},
                                  {"back", toVariant(VelmorHeaderLeading::back)},
                                  {"close", toVariant(VelmorHeaderLeading::close)},
                                  {"identity", identity.toVariant(markImages())}});
    view.save("headers");

    view.click(*view.find("header.stop"));
    EXPECT_EQ(view.root()->property("tapped").toString(), "");
    view.click(*view.find("header.search"));
    EXPECT_EQ(view.root()->property("tapped").toString(), "header.search");
    view.click(*view.find("header.back"));
    EXPECT_EQ(view.root()->property("tapped").toString(), "back");

    EXPECT_EQ(view.find("header.back")->width(), 44);
    EXPECT_EQ(accessibleOf(view.find("header.close"))->text(QAccessible::Name), "Cancel");
    EXPECT_TRUE(accessibleOf(view.find("header.files"))->state().selected);
    EXPECT_EQ(accessibleOf(view.find("title.pane"))->text(QAccessible::Description),
              "connected via LAN");
    EXPECT_EQ(accessibleOf(view.find("title.hosts"))->text(QAccessible::Description), "");
    EXPECT_FALSE(view.find("empty")->isVisible());
    EXPECT_EQ(view.find("empty")->implicitWidth(), 0);
}

TEST(VelmorHeaderIsland, TellsAssistiveTechnologiesWhichButtonIsDisabled) {
    DisabledChanges changes;
    const auto buttons = [](bool stopEnabled) {
        return QVariantList{VelmorHeaderButton{.systemImage = "magnifyingglass",
                                               .label = "Search",
                                               .identifier = "header.search"}
                                .toVariant(),
                            VelmorHeaderButton{.systemImage = "xmark",
                                               .label = "Stop",
                                               .identifier = "header.stop",
                                               .isEnabled = stopEnabled}
                                .toVariant()};
    };
    const VelmorPaneHeaderIdentity identity(EngineMark::codex, HostPresence::connected,
                                            std::nullopt);
    auto view = kitView(headers, {{"buttons", buttons(false)},
                                  {"back", toVariant(VelmorHeaderLeading::back)},
                                  {"close", toVariant(VelmorHeaderLeading::close)},
                                  {"identity", identity.toVariant(markImages())}});
    EXPECT_FALSE(accessibleOf(view.find("header.search"))->state().disabled);
    EXPECT_TRUE(accessibleOf(view.find("header.stop"))->state().disabled);
    EXPECT_FALSE(accessibleOf(view.find("header.back"))->state().disabled);

    // New buttons take the place of the old, whose interfaces go with them.
    view.root()->setProperty("buttons", buttons(true));
    EXPECT_FALSE(accessibleOf(view.find("header.stop"))->state().disabled);
    view.root()->setProperty("buttons", buttons(false));
    EXPECT_TRUE(accessibleOf(view.find("header.stop"))->state().disabled);

    // A header disabled as a whole disables its buttons.
    QQuickItem* back = view.find("header.back");
    view.find("paneHeader")->setEnabled(false);
    EXPECT_TRUE(accessibleOf(back)->state().disabled);
    EXPECT_EQ(changes.take(back), 1);
    view.find("paneHeader")->setEnabled(true);
    EXPECT_FALSE(accessibleOf(back)->state().disabled);
    EXPECT_EQ(changes.take(back), 1);
}

TEST(VelmorHeaderIsland, ATapOnTheTitleDoesNotJump) {
    auto view = kitView(R"(
        import QtQuick
        import VelmorKitViews
        VelmorHeaderIsland {
            property int jumps: 0
            width: 390; title: "Inbox"; titleIdentifier: "title"; canJump: true
            onJumpRequested: jumps++
        })");
    auto* title = view.find("title");
    view.click(*title);
    EXPECT_EQ(view.root()->property("jumps").toInt(), 0);
}

TEST(DuviduDock, SelectsANewItemAndReportsAReselection) {
    SubscriptionLogin login{.engine = "claude", .label = "work"};
    login.reading = UsageReading{.status = UsageStatus::usageOk,
                                 .readAtUnixMs = nowMs,
                                 .headlineId = "week",
                                 .windows = {{.id = "week", .usedPermille = 370}}};
    const std::vector<SubscriptionLogin> logins{login};
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            id: root
            required property var items
            required property var rings
            property string selection: "inbox"
            property string reselected
            property int usageTaps: 0
            width: 390; height: dock.implicitHeight + 16; color: VelmorSemanticColor.ground
            DuviduDock {
                id: dock
                width: root.width
                items: root.items
                selection: root.selection
                usageRings: root.rings
                usageAccessibleValue: "work, 63% left"
                onSelectRequested: item => root.selection = item
                onReselected: item => root.reselected = item
                onUsageTapped: root.usageTaps++
            }
        })",
                        {{"items", duviduDockItemsVariant()},
                         {"rings", UsageRingStack::toVariant(UsageRingStack::rings(logins))}});
    view.save("dock-inbox");

    view.click(*view.find("dock.hosts"));
    EXPECT_EQ(view.root()->property("selection").toString(), "hosts");
    EXPECT_EQ(view.root()->property("reselected").toString(), "");
    view.click(*view.find("dock.hosts"));
    EXPECT_EQ(view.root()->property("reselected").toString(), "hosts");
    view.click(*view.find("dock.usage"));
    EXPECT_EQ(view.root()->property("usageTaps").toInt(), 1);
    EXPECT_TRUE(accessibleOf(view.find("dock.hosts"))->state().selected);
    EXPECT_FALSE(accessibleOf(view.find("dock.inbox"))->state().selected);
    view.save("dock-hosts");
}

TEST(DuviduDock, CapsItsGlyphsAtTheLargestTextSizes) {
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Rectangle {
            id: root
            required property var items
            width: 390; height: dock.implicitHeight + 16; color: VelmorSemanticColor.ground
            Component.onCompleted: VelmorType.textScale = 2.5
            DuviduDock {
                id: dock
                width: root.width; items: root.items; selection: "settings"
                usageRings: []; usageAccessibleValue: ""
            }
        })",
                        {{"items", duviduDockItemsVariant()}});
    view.save("dock-large-text");
    const auto* hosts = view.find("dock.hosts");
    const auto* settings = view.find("dock.settings");
    int glyphs = 0;
    for (const auto* glyph : hosts->findChildren<QQuickItem*>()) {
        if (QByteArray(glyph->metaObject()->className()).contains("VelmorSymbol")) {
            EXPECT_EQ(glyph->height(), 32);
            ++glyphs;
        }
    }
    EXPECT_EQ(glyphs, 1);
    EXPECT_LE(hosts->mapToItem(view.root(), QPointF(hosts->width(), 0)).x(),
              settings->mapToItem(view.root(), QPointF(0, 0)).x());
}

TEST(VelmorScreen, FramesItsContentUnderTheHeader) {
    auto view = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        Item {
            width: 390; height: 420
            VelmorScreen {
                anchors.fill: parent
                ambientGlow: true
                header: VelmorHeaderIsland { width: 390; title: "Workspaces" }
                VelmorSectionLabel { objectName: "first"; title: "Recent"; accessibleName: "Recent" }
                VelmorText { text: "Nothing open yet"; color: VelmorSemanticColor.text2 }
            }
        })");
    view.save("screen");
    const auto* first = view.find("first");
    const QPointF at = first->mapToItem(view.root(), QPointF(0, 0));
    EXPECT_EQ(at.x(), 16);
    EXPECT_GT(at.y(), 60);

    auto bare = kitView(R"(
        import QtQuick
        import DuviduDesign
        import VelmorKitViews
        VelmorScreen {
            width: 390; height: 200; ambientGlow: false
            VelmorText { objectName: "only"; text: "Alone" }
        })");
    bare.save("screen-bare");
    EXPECT_EQ(bare.find("only")->mapToItem(bare.root(), QPointF(0, 0)), QPointF(0, 0));
}

} // namespace
} // namespace velmor::testing
