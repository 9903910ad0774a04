#pragma once

#include <utility>

namespace velmor {

/// Tactile cues, named by meaning.
enum class HapticEvent {
    pairingSASConfirmed,
    validationFailed,
    connectionLost,
    connectionRestored,
    voiceListeningStarted,
    voiceListeningStopped,
    voiceUnavailable,
    pillWorkingStarted,
    pillNeedsYou,
    pillFailed,
};

struct SensoryFeedback {
    enum class Kind { success, warning, error, softImpact, rigidImpact };

    Kind kind;
    /// The strength of an impact, from 0 to 1.
    double intensity = 1;

    bool operator==(const SensoryFeedback&) const = default;
};

constexpr SensoryFeedback feedback(HapticEvent event) {
    using enum SensoryFeedback::Kind;
    switch (event) {
    case HapticEvent::pairingSASConfirmed:
        return {success};
    case HapticEvent::connectionLost:
        return {warning};
    case HapticEvent::validationFailed:
    case HapticEvent::voiceUnavailable:
    case HapticEvent::pillFailed:
        return {error};
    case HapticEvent::connectionRestored:
        return {softImpact, 0.7};
    case HapticEvent::voiceListeningStarted:
    case HapticEvent::voiceListeningStopped:
        return {softImpact, 0.55};
    case HapticEvent::pillWorkingStarted:
        return {softImpact, 0.45};
    case HapticEvent::pillNeedsYou:
        return {rigidImpact, 0.65};
    }
    std::unreachable();
}

} // namespace velmor
