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
    if (!failure || completed.size() >= allRemovalSteps.size())
        return {};
    return {allRemovalSteps.begin() + completed.size(), allRemovalSteps.end()};
}

bool MacRemovalOutcome::leftNoFootprint() const {
    return !failure && std::ranges::equal(completed, allRemovalSteps);
}

} // namespace velmor
