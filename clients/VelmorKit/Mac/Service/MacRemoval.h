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
    /// The steps that the user chose to go without, which leave their part behind.
    std::vector<MacRemovalStep> skipped;

    bool operator==(const MacRemovalOutcome&) const = default;

    /// The step that failed and all after it; empty without a failure.
    std::vector<MacRemovalStep> remaining() const;

    /// The first step neither done nor skipped; none after a failure.
    std::optional<MacRemovalStep> nextStep() const;

    /// Every step done.
    bool leftNoFootprint() const;
};

} // namespace velmor
