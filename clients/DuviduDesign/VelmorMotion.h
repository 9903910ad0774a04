#pragma once

namespace velmor {

/// Whether the window that shows a view is in front, behind, or closed.
enum class ScenePhase { active, inactive, background };

namespace VelmorMotionGate {

/// Whether continuous animations must stand still.
constexpr bool holds(bool reduceMotion, ScenePhase scenePhase, bool lowPowerMode) {
    return reduceMotion || lowPowerMode || scenePhase != ScenePhase::active;
}

} // namespace VelmorMotionGate

enum class LaunchProgressMotion { shimmer, staticProgress };

constexpr LaunchProgressMotion launchProgressMotion(bool reduceMotionEnabled) {
    return reduceMotionEnabled ? LaunchProgressMotion::staticProgress
                               : LaunchProgressMotion::shimmer;
}

} // namespace velmor
