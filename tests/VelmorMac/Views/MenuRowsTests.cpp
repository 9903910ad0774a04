#include "MacViewTest.h"
#include "MenuFixtures.h"
#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"

#include <QAccessibleActionInterface>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;
using MacMenuRows::healthRow;
using MacMenuRows::pairedDeviceRow;
using MacMenuRows::usageRow;

TEST(MacUsageRowTexts, WordTheHeadlineWindowAndToneItByUse) {
    struct Case {
        std::optional<std::uint32_t> used;
        const char* detail;
        const char* tone;
        int ring;
        const char* center;
    };
    for (const Case& c :
         {Case{std::nullopt, "no reading yet", "muted", -1, ""},
          Case{0, "100% left", "green", 0, "100"}, Case{499, "50% left", "green", 499, "50"},
          Case{500, "50% left", "ember", 500, "50"}, Case{1000, "0% left", "ember", 1000, "0"},
          Case{4'000'000'000u, "0% left", "ember", 1000, "0"}}) {
        const auto row = usageRow(loginUsing(c.used), fixtureNow);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.detailTone, c.tone);
        EXPECT_EQ(row.ringUsedPermille, c.ring);
        EXPECT_EQ(row.ringCenter, c.center);
        EXPECT_FALSE(row.ringBlocked);
    }
}

TEST(MacUsageRowTexts, AddTheResetAndSpeakTheLabelPlanAndDetail) {
    const auto row = usageRow(loginUsing(250, "Work", "max", 30min), fixtureNow);
    EXPECT_EQ(row.identifier, "mac.menu.usage.claude:acct-Work");
    EXPECT_EQ(row.planPill, "Max");
    EXPECT_EQ(row.detail, "75% left · Resets in 30 min");
    EXPECT_EQ(row.accessibleLabel, "Work, Max, 75% left · Resets in 30 min");
    EXPECT_EQ(row.engineLook["source"], "image://marks/claude-code-icon")
        << "the engine's brand image, from the client library's resources";

    const auto planless = usageRow(loginUsing(std::nullopt, "Home", ""), fixtureNow);
    EXPECT_TRUE(planless.planPill.isEmpty());
    EXPECT_EQ(planless.accessibleLabel, "Home, no reading yet");

    // A reset long past reads as due now rather than as a negative count.
    EXPECT_EQ(usageRow(loginUsing(250, "Work", "max", -100h), fixtureNow).detail,
              "75% left · Resets in 1 min");
}

TEST(MacUsageRowTexts, MarkABlockedOrHeadlessReading) {
    MacLogin blocked = loginUsing(10);
    blocked.reading->block = UsageBlock{.reason = "paused"};
    const auto row = usageRow(blocked, fixtureNow);
    EXPECT_EQ(row.detailTone, "red");
    EXPECT_TRUE(row.ringBlocked);

    MacLogin headless = loginUsing(900);
    headless.reading->headlineId = "gone";
    EXPECT_EQ(usageRow(headless, fixtureNow).detail, "no reading yet");
    EXPECT_EQ(usageRow(headless, fixtureNow).detailTone, "green");
    EXPECT_EQ(usageRow(headless, fixtureNow).ringUsedPermille, -1);
    headless.reading->block = UsageBlock{};
    EXPECT_EQ(usageRow(headless, fixtureNow).detailTone, "red");
}

TEST(MacPairedDeviceRowTexts, NameTheRouteAndFingerprint) {
    struct Case {
        MacPairedDevice device;
        const char* name;
        const char* detail;
    };
    for (const Case& c :
         {Case{deviceNamed("Ana's phone"), "Ana's phone", "connected · LAN · SHA256:AbCd…UvWx"},
          Case{deviceNamed("", true, LocalRoute::relay), "iPhone",
               "connected · Relay · SHA256:AbCd…UvWx"},
          Case{deviceNamed("x", true, LocalRoute::unspecified), "x",
               "connected · SHA256:AbCd…UvWx"},
          Case{deviceNamed("x", false, LocalRoute::lan), "x", "offline · SHA256:AbCd…UvWx"}}) {
        const auto row = pairedDeviceRow(c.device);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.detail, c.detail);
    }
    const auto row = pairedDeviceRow(deviceNamed("Ana"));
    EXPECT_EQ(row.revokeIdentifier, "mac.menu.revoke.dev-Ana");
    EXPECT_EQ(row.revokeLabel, "Revoke Ana · SHA256:AbCdEfGhIjKl…");
}

TEST(MacHealthRowTexts, ColourTheDetailOnlyWhenAskedAndSpeakTheVerdict) {
    const auto none = healthRow("Hooks", "checking…", std::nullopt, "mac.menu.hooks", true);
    EXPECT_EQ(none.detailTone, "muted");
    EXPECT_TRUE(none.mark.isEmpty());
    EXPECT_EQ(none.accessibleLabel, "Hooks checking…");

    const auto attention = healthRow("Hooks", "1 of 2 installed", false, "mac.menu.hooks", true);
    EXPECT_EQ(attention.detailTone, "ember");
    EXPECT_EQ(attention.mark, "attention");
    EXPECT_EQ(attention.accessibleLabel, "Hooks 1 of 2 installed needs attention");

    const auto quiet =
        healthRow("Velmor", "1.2 · update available", false, "mac.menu.velmor", false);
    EXPECT_EQ(quiet.detailTone, "muted");
    EXPECT_EQ(quiet.mark, "attention");

    EXPECT_EQ(healthRow("Tamlo", "running · 3.1", true, "mac.menu.tamlo", false).accessibleLabel,
              "Tamlo running · 3.1 healthy");
}

TEST(MacReplacementFailureLine, NamesTheStepBeforeTheMessage) {
    using enum MacReplacementStep;
    EXPECT_EQ(MacMenuRows::replacementFailureLine({quiesce, "timed out"}),
              "Stopping the previous velmord: timed out");
    EXPECT_EQ(MacMenuRows::replacementFailureLine({recover, "x"}), "Recovering velmord state: x");
    EXPECT_EQ(MacMenuRows::replacementFailureLine({restart, ""}), "Restarting velmord: ");
}

// The rows, drawn from the presenter's values on a card as the menu lays them out.
constexpr const char* rowsView = R"(
    import QtQuick
    import QtQuick.Layouts
    import DuviduDesign
    import VelmorMacViews
    Rectangle {
        required property var usage
        required property var device
        required property var offline
        required property var healthy
        required property var attention
        required property var pending
        required property string failure
        property int taps: 0
        property int revokes: 0
        property int actions: 0
        width: 340
        height: column.implicitHeight + 32
        color: MacBoardRawColor.popover
        ColumnLayout {
            id: column
            x: 16; y: 16; width: 308
            spacing: 20
            MacReplacementFailureBanner { failureLine: failure }
            MacServiceTurnedOffBanner {}
            MacApprovalPendingBanner {}
            ColumnLayout {
                spacing: 0
                MacSectionLabel { title: "Usage · this Mac"; trailing: "read 5m ago"; contentInset: 10 }
                Item {
                    implicitHeight: usageRow.implicitHeight
                    Layout.fillWidth: true
                    MacBoardCard { anchors.fill: parent; radius: 14 }
                    MacUsageRow { id: usageRow; width: parent.width; row: usage; onClicked: taps++ }
                }
            }
            ColumnLayout {
                spacing: 0
                MacSectionLabel {
                    title: "Agents"; trailing: "hidden"; contentInset: 12
                    actionTitle: "Install all"; onAction: actions++
                }
                Item {
                    implicitHeight: devices.implicitHeight
                    Layout.fillWidth: true
                    MacBoardCard { anchors.fill: parent; radius: 14 }
                    ColumnLayout {
                        id: devices
                        width: parent.width
                        spacing: 0
                        MacPairedDeviceRow { row: device; onRevoke: revokes++ }
                        MacBoardRule {}
                        MacPairedDeviceRow { row: offline }
                    }
                }
            }
            Item {
                implicitHeight: healthRows.implicitHeight
                Layout.fillWidth: true
                MacBoardCard { anchors.fill: parent; radius: 14 }
                ColumnLayout {
                    id: healthRows
                    width: parent.width
                    spacing: 0
                    MacHealthRow { row: healthy }
                    MacBoardRule {}
                    MacHealthRow { row: attention }
                    MacBoardRule {}
                    MacHealthRow { row: pending }
                    MacBoardRule {}
                    MacRemoveRow { labelTone: VelmorSemanticColor.muted }
                }
            }
            MacUpdateRow { message: "Velmor 2.0.1 is available"; currentVersion: "1.9.0" }
        }
    })";

QVariantMap rowsFixture(const MacLogin& login, const QString& failure) {
    using MacMenuRows::healthRow;
    return {
        {"usage", usageRow(login, fixtureNow).toVariant()},
        {"device",
         pairedDeviceRow(deviceNamed("Ana's iPhone 15 Pro Max with a very long name")).toVariant()},
        {"offline", pairedDeviceRow(deviceNamed("", false)).toVariant()},
        {"healthy",
         healthRow("Tamlo", "running · 3.4.1", true, "mac.menu.tamlo", false).toVariant()},
        {"attention",
         healthRow("Hooks", "1 of 2 installed", false, "mac.menu.hooks", true).toVariant()},
        {"pending",
         healthRow("Velmor", "checking…", std::nullopt, "mac.menu.velmor", false).toVariant()},
        {"failure", failure},
    };
}

TEST(MacMenuRowViews, DrawEveryRowAndBanner) {
    auto view = macView(rowsView, rowsFixture(loginUsing(620, "Work", "max", 42min),
                                              MacMenuRows::replacementFailureLine(
                                                  {MacReplacementStep::restart,
                                                   "the service did not answer within 10 s "
                                                   "after it was started again"})));
    view.save("rows");

    const auto markup = loginUsing(std::nullopt,
                                   "<b>Team</b> <img src=\"https://velmor.example/x.png\"> a login "
                                   "whose label runs on and on",
                                   "enterprise plus");
    auto long_ = macView(rowsView, rowsFixture(markup, ""));
    long_.save("rows-long-and-markup");
    QQuickItem* usage = long_.find("mac.menu.usage.claude:acct-" + markup.label);
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(accessibleOf(usage)->text(QAccessible::Name).toStdString(),
              markup.label + ", Enterprise plus, no reading yet");
}

TEST(MacMenuRowViews, ReportTapsAndSpeakTheirLabels) {
    auto view = macView(rowsView, rowsFixture(loginUsing(100), ""));
    view.click(*view.find("mac.menu.usage.claude:acct-Work"));
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    QQuickItem* revoke =
        view.find("mac.menu.revoke.dev-Ana's iPhone 15 Pro Max with a very long name");
    ASSERT_NE(revoke, nullptr);
    view.click(*revoke);
    EXPECT_EQ(view.root()->property("revokes").toInt(), 1);

    QQuickItem* hooks = view.find("mac.menu.hooks");
    EXPECT_EQ(accessibleOf(hooks)->text(QAccessible::Name),
              "Hooks 1 of 2 installed needs attention");
    EXPECT_EQ(accessibleOf(hooks)->childCount(), 0) << "the row is one element";
    EXPECT_EQ(accessibleOf(view.find("mac.menu.openRemove"))->text(QAccessible::Name),
              "Remove Velmor from this Mac");
    EXPECT_EQ(accessibleOf(view.find("mac.menu.get"))->text(QAccessible::Name), "Get the update");
    EXPECT_EQ(accessibleOf(view.find("mac.menu.turnBackOn"))->text(QAccessible::Name),
              "Turn back on. Opens Login Items settings.");
    EXPECT_EQ(accessibleOf(view.find("mac.menu.openLoginItems"))->text(QAccessible::Name),
              "Open Login Items Settings");
    EXPECT_NE(view.find("mac.menu.replacementFailureMessage"), nullptr);
    EXPECT_NE(view.find("mac.menu.dismissReplacementFailure"), nullptr);
    EXPECT_NE(view.find("mac.menu.serviceTurnedOffBanner"), nullptr);
    EXPECT_NE(view.find("mac.menu.approvalPendingBanner"), nullptr);
}

TEST(MacSectionLabel, ShowsThePillInPlaceOfTheTrailingTextAndHonoursItsDisabling) {
    auto view = macView(R"(
        import QtQuick
        import QtQuick.Layouts
        import VelmorMacViews
        ColumnLayout {
            width: 308
            property int taps: 0
            MacSectionLabel { objectName: "both"; title: "agents"; trailing: "3"; contentInset: 10
                              actionTitle: "Install every hook at once"; onAction: taps++ }
            MacSectionLabel { objectName: "bare"; title: "iPhone"; contentInset: 10 }
        })");
    view.save("section-labels");
    auto shown = [&](const char* name) {
        QStringList texts;
        for (QQuickItem* item : view.find(name)->childItems())
            if (item->isVisible())
                texts << (item->property("text").isValid() ? item->property("text").toString()
                                                           : QString());
        return texts;
    };
    EXPECT_EQ(shown("both"), QStringList({"agents", "Install every hook at once"}));
    EXPECT_EQ(shown("bare"), QStringList({"iPhone"}));

    QQuickItem* pill = view.find("both")->childItems().at(2);
    EXPECT_EQ(pill->size(), QSizeF(80, 26));
    view.click(*pill);
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    view.find("both")->setProperty("actionDisabled", true);
    view.click(*pill);
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    EXPECT_EQ(pill->size(), QSizeF(80, 26));
}

} // namespace
} // namespace velmor::testing
