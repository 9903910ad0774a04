#include "DuviduDesign/VelmorMaterial.h"
#include "support/View/RenderedView.h"

#include <QQmlEngine>
#include <gtest/gtest.h>

#include <cstdlib>

namespace velmor::testing {
namespace {

namespace color = VelmorSemanticColor;
using Branch = VelmorMaterialBranch;
using enum VelmorMaterialRecipe;

const VelmorMaterialShadow cardShadow{0.35, 0, 6, 18};

TEST(VelmorMaterial, ChoosesOpaqueGlassOrTintByRecipeAndSettings) {
    struct Case {
        VelmorMaterialSettings settings;
        VelmorMaterialPolicy policy;
    };
    const std::vector<double> cardStops{0.4, 0.12, 0.1};
    const Case cases[] = {
        // Opaque recipes ignore every setting.
        {{solid, {}, false, true, {}, {}, true, true},
         {{Branch::opaque, color::card2}, {}, {}, 14}},
        {{codeCard}, {{Branch::opaque, color::code}, cardStops, cardShadow, 20}},
        // Reduced transparency: an opaque stand-in with a border, and no edge or shadow.
        {{glassCard, {}, false, true},
         {{Branch::opaque, color::card2, color::lineStrong}, {}, {}, 20}},
        {{glassCard, 14}, {{.kind = Branch::blur}, cardStops, cardShadow, 14}},
        {{glassIsland, {}, true, false, {}, {}, true},
         {{Branch::nativeGlass, {}, {}, true, true}, {0.55, 0.14, 0.1}, {{0.35, 0, 10, 28}}, 999}},
        // Each override wins over what stands after it.
        {{glassCard, {}, false, true, false}, {{.kind = Branch::blur}, cardStops, cardShadow, 20}},
        {{glassCard, {}, false, false, false, true},
         {{Branch::opaque, color::card2, color::lineStrong}, {}, {}, 20}},
        {{glassCard, {}, false, false, {}, {}, false, true},
         {{.kind = Branch::blur}, cardStops, cardShadow, 20}},
    };
    for (const auto& [settings, policy] : cases)
        EXPECT_EQ(resolve(settings), policy) << static_cast<int>(settings.recipe);
    EXPECT_EQ(spec(codeCard).specularStops, spec(glassCard).specularStops);
    EXPECT_EQ(devicePixel(2), 0.5);
    EXPECT_EQ(devicePixel(1), 1);
    EXPECT_EQ(devicePixel(0.5), 1);
}

TEST(VelmorAmbientField, PlacesThreeDiscsUnlessTheGlowIsOff) {
    const auto blobs = ambientBlobs(topCenter, true, false);
    ASSERT_EQ(blobs.size(), 3u);
    EXPECT_EQ(blobs[0].placement, (UnitPoint{370.0 / 393, 30.0 / 852}));
    EXPECT_EQ(blobs[2],
              (VelmorAmbientBlob{color::green, 0.11, 120, 60, {300.0 / 393, 800.0 / 852}}));
    EXPECT_EQ(ambientBlobs({0.2, 0.3}, true, false)[0].placement, (UnitPoint{0.2, 0.3}));
    EXPECT_TRUE(ambientBlobs(topCenter, false, false).empty());
    EXPECT_TRUE(ambientBlobs(topCenter, true, true).empty());
}

QObject* singleton(RenderedView& view, const char* name) {
    return view.engine().singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, name));
}

bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 1 &&
           std::abs(actual.green() - expected.green()) <= 1 &&
           std::abs(actual.blue() - expected.blue()) <= 1;
}

TEST(VelmorMaterial, DrawsEachRecipeWithItsShadowOutsideOnly) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            // A light backdrop, so that the ground-coloured shadows show.
            width: 560; height: 300; color: VelmorSemanticColor.tabsPill
            Grid {
                x: 40; y: 30; columns: 3; spacing: 60
                VelmorMaterial { objectName: "glassCard"; width: 120; height: 80; recipe: VelmorMaterialRecipe.glassCard }
                VelmorMaterial { width: 120; height: 44; recipe: VelmorMaterialRecipe.glassIsland }
                VelmorMaterial { width: 120; height: 80; recipe: VelmorMaterialRecipe.solid }
                VelmorMaterial { width: 120; height: 80; recipe: VelmorMaterialRecipe.code }
                VelmorMaterial { width: 120; height: 80; recipe: VelmorMaterialRecipe.codeCard }
                VelmorMaterial { objectName: "reduced"; width: 120; height: 80; reduceTransparencyOverride: true }
            }
        })");
    view.save("recipes");
    const QImage image = view.render(1);
    // Inside the translucent card, only its tint over the backdrop shows: no shadow.
    EXPECT_TRUE(near(image.pixelColor(100, 70), QColor(38, 45, 39)))
        << image.pixelColor(100, 70).name().toStdString();
    // Below it, the shadow darkens the backdrop.
    EXPECT_LT(image.pixelColor(100, 30 + 80 + 6).green(), 68 - 4);
    EXPECT_EQ(image.pixelColor(100, 250), QColor(58, 68, 59));
    EXPECT_TRUE(view.find("reduced")->property("opaque").toBool());
    EXPECT_FALSE(view.find("reduced")->property("hasShadow").toBool());
}

TEST(VelmorGlassContainer, IsItsContentWhereNoSystemBlendsGlass) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 300; height: 100; color: VelmorSemanticColor.tabsPill
            VelmorGlassContainer {
                objectName: "group"; x: 20; y: 20
                Row {
                    VelmorMaterial { width: 60; height: 44; recipe: VelmorMaterialRecipe.glassIsland }
                    VelmorMaterial { width: 60; height: 44; recipe: VelmorMaterialRecipe.glassIsland }
                }
            }
            VelmorMaterial { x: 200; y: 20; width: 60; height: 44; recipe: VelmorMaterialRecipe.glassIsland }
        })");
    const QQuickItem* group = view.find("group");
    EXPECT_EQ(group->implicitWidth(), 120);
    EXPECT_EQ(group->implicitHeight(), 44);
    const QImage image = view.render(1);
    EXPECT_EQ(image.pixelColor(50, 42), image.pixelColor(230, 42));
    EXPECT_EQ(image.pixelColor(110, 42), image.pixelColor(230, 42));
}

TEST(VelmorMaterial, BordersAnOpaqueStandInInTheStrongLinesHighContrastVariant) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 140; height: 100; color: VelmorSemanticColor.ground
            VelmorMaterial { x: 10; y: 10; width: 120; height: 80; reduceTransparencyOverride: true }
        })");
    // White at 43/255, then 66/255, over card2, on the card's outermost pixels.
    EXPECT_TRUE(near(view.render(1).pixelColor(70, 10), QColor(79, 85, 80)));
    singleton(view, "VelmorSemanticColor")->setProperty("increasedContrast", true);
    view.save("reduced-increased-contrast");
    EXPECT_TRUE(near(view.render(1).pixelColor(70, 10), QColor(98, 104, 99)))
        << view.render(1).pixelColor(70, 10).name().toStdString();
    EXPECT_EQ(view.render(1).pixelColor(70, 50), QColor(43, 51, 44)) << "the fill has no variant";
}

TEST(VelmorAmbientField, GlowsBehindAScreenAndStopsForReducedTransparency) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 393; height: 852; color: VelmorSemanticColor.ground
            VelmorAmbientField { objectName: "field"; anchors.fill: parent; attention: Qt.point(0.5, 0) }
        })");
    view.save("top-centre");
    const QImage image = view.render(1);
    EXPECT_GT(image.pixelColor(370, 30).red(), 17 + 20) << "the first disc sits at its placement";
    EXPECT_EQ(image.pixelColor(200, 600), QColor(17, 21, 18)) << "far from every disc";

    QObject* environment = singleton(view, "VelmorMaterialEnvironment");
    environment->setProperty("reduceTransparency", true);
    EXPECT_EQ(view.find("field")->property("blobCount").toInt(), 0);
    environment->setProperty("reduceTransparencyOverride", false);
    EXPECT_EQ(view.find("field")->property("blobCount").toInt(), 3);
}

} // namespace
} // namespace velmor::testing
