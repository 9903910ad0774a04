#pragma once

#include <string_view>

namespace velmor::VelmorStepMark {

/// The mark beside a checklist row.
enum class State { done, pending };

/// "Done" or "Not started". The mark is hidden from assistive technologies, so a row that shows
/// one speaks this in its own label.
constexpr std::string_view spokenState(State state) {
    return state == State::done ? "Done" : "Not started";
}

} // namespace velmor::VelmorStepMark
