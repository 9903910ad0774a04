#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"

#include <array>
#include <optional>
#include <vector>

/// The surfaces of the chrome: five recipes, and the rule that decides how each is drawn. Where the
/// system has no glass or blurred materials, as here, a translucent surface is its tint.
namespace velmor {

enum class VelmorMaterialRecipe { glassCard, glassIsland, solid, code, codeCard };

inline constexpr std::array allMaterialRecipes{
    VelmorMaterialRecipe::glassCard, VelmorMaterialRecipe::glassIsland, VelmorMaterialRecipe::solid,
    VelmorMaterialRecipe::code, VelmorMaterialRecipe::codeCard};

struct VelmorMaterialShadow {
    double opacity;
    double x;
    /// Positive is down.
    double y;
    /// The blur is half of it.
    double radius;

    bool operator==(const VelmorMaterialShadow&) const = default;
};

struct VelmorMaterialSpec {
    SemanticColor tint;
    /// 1 makes the recipe opaque.
    double tintOpacity;
    /// Declared with the recipe; the system's materials decide the blur.
    double blurRadius;
    double cornerRadius;
    /// Opacities of white along the specular edge, from the top-leading corner; empty for none.
    std::vector<double> specularStops;
    std::optional<VelmorMaterialShadow> shadow;

    bool operator==(const VelmorMaterialSpec&) const = default;
};

VelmorMaterialSpec spec(VelmorMaterialRecipe recipe);

/// How one surface is drawn.
struct VelmorMaterialBranch {
    enum Kind { opaque, nativeGlass, blur };

    Kind kind;
    /// For `opaque`.
    std::optional<SemanticColor> fill;
    std::optional<SemanticColor> edge;
    /// For `nativeGlass`.
    bool interactive = false;
    /// For `nativeGlass` and `blur`: the recipe is `glassIsland`.
    bool island = false;

    bool operator==(const VelmorMaterialBranch&) const = default;
};

/// What a surface's settings resolve to.
struct VelmorMaterialPolicy {
    VelmorMaterialBranch branch;
    std::vector<double> specularStops;
    std::optional<VelmorMaterialShadow> shadow;
    double cornerRadius;

    bool operator==(const VelmorMaterialPolicy&) const = default;
};

/// The settings of one surface. Each override, when present, wins over what stands after it.
struct VelmorMaterialSettings {
    VelmorMaterialRecipe recipe;
    /// In place of the recipe's corner radius.
    std::optional<double> radius;
    bool interactive = false;
    bool systemReduceTransparency = false;
    std::optional<bool> environmentReduceTransparencyOverride;
    std::optional<bool> reduceTransparencyOverride;
    std::optional<bool> nativeGlassSupportOverride;
    /// Whether the system offers a glass effect. None does here.
    bool systemHasNativeGlass = false;
};

VelmorMaterialPolicy resolve(const VelmorMaterialSettings& settings);

/// One device pixel, in points: the width of the specular edge and of an opaque surface's border.
constexpr double devicePixel(double displayScale) {
    return displayScale <= 1 ? 1 : 1 / displayScale;
}

/// A point of a view as fractions of its width and height.
struct UnitPoint {
    double x;
    double y;

    bool operator==(const UnitPoint&) const = default;
};

inline constexpr UnitPoint topCenter{0.5, 0};

/// A large blurred disc of colour behind a screen.
struct VelmorAmbientBlob {
    SemanticColor color;
    double opacity;
    double radius;
    double blur;
    UnitPoint placement;

    bool operator==(const VelmorAmbientBlob&) const = default;
};

/// The discs to draw: none while the glow is off or transparency is reduced.
std::vector<VelmorAmbientBlob> ambientBlobs(UnitPoint attention, bool ambientGlow,
                                            bool reduceTransparency);

} // namespace velmor
