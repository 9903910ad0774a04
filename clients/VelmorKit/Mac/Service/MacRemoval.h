#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

enum class MacRemovalStep {
    hooks,
    loginItem,
    daemonService,
    daemonUninstall,
    cliLink,
    clearDefaults
};

/// Every step, in the order in which they run.
inline constexpr std::array allRemovalSteps{
    MacRemovalStep::hooks,           MacRemovalStep::loginItem, MacRemovalStep::daemonService,
    MacRemovalStep::daemonUninstall, MacRemovalStep::cliLink,   MacRemovalStep::clearDefaults};

/// The step's name as it is written above.
std::string_view rawValue(MacRemovalStep step);

struct MacRemovalFailure {
    MacRemovalStep step{};
    std::string message;

    bool operator==(const MacRemovalFailure&) const = default;
};

/// How far the removal of the application came.
struct MacRemovalOutcome {
    std::vector<MacRemovalStep> completed;
    std::optional<MacRemovalFailure> failure;

    bool operator==(const MacRemovalOutcome&) const = default;

    /// The step that failed and all after it; empty without a failure.
    std::vector<MacRemovalStep> remaining() const;

    bool leftNoFootprint() const;
};

} // namespace velmor
