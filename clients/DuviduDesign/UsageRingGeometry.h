#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"

#include <cmath>
#include <cstdint>
#include <optional>

/// What a usage ring draws: a track, the used share of the login's headline window as an arc from
/// twelve o'clock clockwise, and, while an agent burns the login, a short highlight travelling
/// round the ring.
namespace velmor::UsageRingGeometry {

inline constexpr double revolutionSeconds = 2.5;
inline constexpr double highlightSweepDegrees = 40;
/// The share from which a ring turns from green to ember.
inline constexpr std::uint32_t emberFromPermille = 500;
/// The opacity of the bright half of the highlight, over its band colour.
inline constexpr double highlightShineOpacity = 0.35;
/// 1 January 2001, in Unix seconds: the highlight's phase is counted from it.
inline constexpr double phaseReferenceUnixSeconds = 978'307'200;

struct Arc {
    /// Of the whole circle, from 0 to 1.
    double fraction;
    SemanticColor color;

    bool operator==(const Arc&) const = default;
};

/// The band colour of the arc and of the highlight.
constexpr SemanticColor bandColor(std::uint32_t usedPermille, bool blocked) {
    if (blocked)
        return VelmorSemanticColor::red;
    return usedPermille >= emberFromPermille ? VelmorSemanticColor::ember
                                             : VelmorSemanticColor::green;
}

/// No arc without a used share; a blocked login fills the ring in red whatever its share.
constexpr std::optional<Arc> arc(std::optional<std::uint32_t> usedPermille, bool blocked) {
    if (!usedPermille)
        return std::nullopt;
    const double fraction = blocked ? 1 : std::min<std::uint32_t>(*usedPermille, 1000) / 1000.0;
    return Arc{fraction, bandColor(*usedPermille, blocked)};
}

constexpr bool drawsTravellingHighlight(bool running, bool motionHeld) {
    return running && !motionHeld;
}

/// The share of a turn, in [0, 1), that the highlight has reached at that time. Every ring on
/// screen shows the same phase, also for times before the reference.
inline double highlightPhase(double unixSeconds) {
    const double turns = (unixSeconds - phaseReferenceUnixSeconds) / revolutionSeconds;
    const double fraction = turns - std::trunc(turns) + 1;
    return fraction - std::trunc(fraction);
}

/// A ring without a used share is drawn at full opacity.
constexpr double ringOpacity(std::optional<std::uint32_t> usedPermille, double opacity) {
    return usedPermille ? opacity : 1;
}

} // namespace velmor::UsageRingGeometry
