#include "DuviduDesign/VelmorMaterial.h"

namespace velmor {
namespace {

namespace color = VelmorSemanticColor;

const VelmorMaterialSpec glassCard{color::card, 0.72, 18, 20, {0.4, 0.12, 0.1}, {{0.35, 0, 6, 18}}};

// The canvas on which the discs were placed.
constexpr double canvasWidth = 393;
constexpr double canvasHeight = 852;

} // namespace

VelmorMaterialSpec spec(VelmorMaterialRecipe recipe) {
    switch (recipe) {
    case VelmorMaterialRecipe::glassCard:
        return glassCard;
    case VelmorMaterialRecipe::glassIsland:
        return {color::glass, 0.7, 28, 999, {0.55, 0.14, 0.1}, {{0.35, 0, 10, 28}}};
    case VelmorMaterialRecipe::solid:
        return {color::card2, 1, 0, 14, {}, std::nullopt};
    case VelmorMaterialRecipe::code:
        return {color::code, 1, 0, 14, {}, std::nullopt};
    case VelmorMaterialRecipe::codeCard:
        // A code surface that sits among glass cards shares their edge and shadow.
        return {color::code, 1, 0, 20, glassCard.specularStops, glassCard.shadow};
    }
    return glassCard;
}

VelmorMaterialPolicy resolve(const VelmorMaterialSettings& settings) {
    const bool reduceTransparency = settings.reduceTransparencyOverride.value_or(
        settings.environmentReduceTransparencyOverride.value_or(settings.systemReduceTransparency));
    const bool nativeGlass =
        settings.nativeGlassSupportOverride.value_or(settings.systemHasNativeGlass);
    const VelmorMaterialSpec recipe = spec(settings.recipe);
    const double radius = settings.radius.value_or(recipe.cornerRadius);
    const bool island = settings.recipe == VelmorMaterialRecipe::glassIsland;

    if (recipe.tintOpacity >= 1)
        return {{VelmorMaterialBranch::opaque, recipe.tint},
                recipe.specularStops,
                recipe.shadow,
                radius};
    if (reduceTransparency)
        // An opaque stand-in loses the glass's edge and shadow, and gains a border.
        return {{VelmorMaterialBranch::opaque, color::card2, color::lineStrong}, {}, {}, radius};
    if (nativeGlass)
        return {{.kind = VelmorMaterialBranch::nativeGlass,
                 .interactive = settings.interactive,
                 .island = island},
                recipe.specularStops,
                recipe.shadow,
                radius};
    return {{.kind = VelmorMaterialBranch::blur, .island = island},
            recipe.specularStops,
            recipe.shadow,
            radius};
}

std::vector<VelmorAmbientBlob> ambientBlobs(UnitPoint attention, bool ambientGlow,
                                            bool reduceTransparency) {
    if (!ambientGlow || reduceTransparency)
        return {};
    const UnitPoint first =
        attention == topCenter ? UnitPoint{370 / canvasWidth, 30 / canvasHeight} : attention;
    return {
        {color::accent, 0.24, 180, 90, first},
        {color::accent, 0.14, 140, 70, {0, 270 / canvasHeight}},
        {color::green, 0.11, 120, 60, {300 / canvasWidth, 800 / canvasHeight}},
    };
}

} // namespace velmor
