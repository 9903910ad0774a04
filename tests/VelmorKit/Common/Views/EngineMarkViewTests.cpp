#include "VelmorKit/Common/AgentMarkImages.h"
#include "support/TemporaryFolder.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmor::testing {
namespace {

const Bundle resources(VELMOR_KIT_RESOURCES);

QVariantList looks(const AgentMarkImages& images) {
    QVariantList looks;
    for (int kind = EngineMark::claude; kind <= EngineMark::terminal; ++kind)
        looks.append(engineMarkLook(static_cast<EngineMark::Kind>(kind), images));
    return looks;
}

constexpr const char* markRow = R"(
    import QtQuick
    import DuviduDesign
    Rectangle {
        required property var looks
        width: column.width + 24; height: column.height + 24; color: VelmorSemanticColor.ground
        Column {
            id: column
            x: 12; y: 12; spacing: 10
            Row {
                spacing: 8
                Repeater {
                    model: looks
                    EngineMarkView { required property var modelData; look: modelData; objectName: "tile." + modelData.accessibleName }
                }
            }
            Row {
                spacing: 30
                Repeater {
                    model: looks
                    Row {
                        required property var modelData
                        spacing: 6
                        EngineMarkIcon { look: parent.modelData; size: 13 }
                        EngineMarkIcon { look: parent.modelData; size: 18 }
                    }
                }
            }
        }
    })";

TEST(AgentMarkImages, LoadEveryBrandImageThatTheBundleHolds) {
    const auto images = loadAgentMarkImages(resources);
    EXPECT_EQ(images.size(), agentMarkAssetNames.size());
    EXPECT_EQ(agentMarkAsset("opencode-light"), AgentMarkAsset::openCode);
    EXPECT_EQ(agentMarkAsset("google-gemini-icon"), AgentMarkAsset::gemini);
    EXPECT_EQ(agentMarkAsset("Grok"), std::nullopt);
    EXPECT_EQ(agentMarkAsset("grok.png"), std::nullopt);

    RenderedView view(markRow, {{"looks", looks(images)}}, {},
                      [&](QQmlEngine& engine) { useEngineMarks(engine, images); });
    view.save("every-mark");
    QQuickItem* grok = view.find("tile.Grok");
    ASSERT_NE(grok, nullptr);
    EXPECT_GE(grok->width(), 40);
    EXPECT_GE(grok->height(), 40);
    QAccessible::setActive(true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grok)->text(QAccessible::Name), "Grok");
}

TEST(AgentMarkImages, LeaveAMissingImageToTheTerminalSymbolInTheMarksColour) {
    const TemporaryFolder folder;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOR_KIT_RESOURCES))
        if (entry.path().filename() != "codex-white-icon.png")
            std::filesystem::copy(entry.path(), folder.path());
    // A file that is no picture is left out as well.
    std::filesystem::remove(folder.path("grok.png"));
    std::ofstream(folder.path("grok.png")) << "not a picture";
    const auto images = loadAgentMarkImages(Bundle(folder.path()));
    EXPECT_EQ(images.size(), agentMarkAssetNames.size() - 2);

    const QVariantMap codex = engineMarkLook(EngineMark::codex, images);
    EXPECT_EQ(codex["source"].toString(), "");
    EXPECT_EQ(engineMarkLook(EngineMark::claude, images)["source"].toString(),
              "image://marks/claude-code-icon");
    EXPECT_EQ(codex["color"].value<QColor>(), QColor(171, 176, 164));
    EXPECT_EQ(codex["accessibleName"].toString(), "Codex");
    EXPECT_EQ(engineMarkLook(EngineMark("Claude"), images)["accessibleName"].toString(),
              "Terminal");

    RenderedView view(markRow, {{"looks", looks(images)}}, {},
                      [&](QQmlEngine& engine) { useEngineMarks(engine, images); });
    view.save("missing-codex-and-grok");
    const QImage picture = view.render(1);
    // The Codex tile holds the terminal symbol, drawn in the Codex colour.
    QQuickItem* tile = view.find("tile.Codex");
    int codexColoured = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            codexColoured +=
                picture.pixelColor(tile->mapToScene({double(x), double(y)}).toPoint()) ==
                QColor(171, 176, 164);
    EXPECT_GT(codexColoured, 20);
}

int pixelsOf(const QImage& picture, QColor color) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixelColor(x, y) == color;
    return count;
}

TEST(EngineMarkIcon, DrawsTheTerminalSymbolInTheHighContrastVariantOfItsColour) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            required property var look
            width: 64; height: 64; color: VelmorSemanticColor.ground
            EngineMarkView { x: 12; y: 12; look: parent.look }
        })",
                      {{"look", engineMarkLook(EngineMark("vim"))}});
    const QColor text2(210, 216, 206), text(236, 239, 232);
    EXPECT_GT(pixelsOf(view.render(1), text2), 20);
    view.engine()
        .singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, "VelmorSemanticColor"))
        ->setProperty("increasedContrast", true);
    view.save("terminal-increased-contrast");
    const QImage contrasted = view.render(1);
    EXPECT_EQ(pixelsOf(contrasted, text2), 0);
    EXPECT_GT(pixelsOf(contrasted, text), 20);
}

} // namespace
} // namespace velmor::testing
