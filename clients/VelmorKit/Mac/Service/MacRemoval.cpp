#include "VelmorKit/Mac/Service/MacRemoval.h"

#include <algorithm>
#include <utility>

namespace velmor {

std::string_view rawValue(MacRemovalStep step) {
    constexpr std::array names{"hooks",           "loginItem", "daemonService",
                               "daemonUninstall", "cliLink",   "clearDefaults"};
    return names[std::to_underlying(step)];
}

std::vector<MacRemovalStep> MacRemovalOutcome::remaining() const {
    if (!failure)
        return {};
    return {std::ranges::find(allRemovalSteps, failure->step), allRemovalSteps.end()};
}

std::optional<MacRemovalStep> MacRemovalOutcome::nextStep() const {
    if (failure)
        return std::nullopt;
    const auto isOpen = [this](MacRemovalStep step) {
        return std::ranges::find(completed, step) == completed.end() &&
               std::ranges::find(skipped, step) == skipped.end();
    };
    const auto* next = std::ranges::find_if(allRemovalSteps, isOpen);
    if (next == allRemovalSteps.end())
        return std::nullopt;
    return *next;
}

bool MacRemovalOutcome::leftNoFootprint() const {
    return !failure && std::ranges::equal(completed, allRemovalSteps);
}

} // namespace velmor
