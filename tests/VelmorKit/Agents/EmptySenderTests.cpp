#include "VelmorKit/Agents/ActivityViewModel.h"
#include "VelmorKit/Agents/ApprovalViewModel.h"
#include "VelmorKit/Agents/HarnessSwitchViewModel.h"
#include "VelmorKit/Agents/NewWorkspaceViewModel.h"
#include "VelmorKit/Agents/RepoDiffViewModel.h"
#include "VelmorKit/Agents/RepoLogViewModel.h"
#include "VelmorKit/Agents/StartAgentViewModel.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmor::testing {
namespace {

// A model without a way to its host could only fail at its first send, so it fails where it is
// made.
TEST(AgentModels, RefuseAnEmptySenderWhereItIsGiven) {
    ManualScheduler scheduler;
    const std::function<void()> makes[] = {
        [] { ActivityViewModel model{FrameSender()}; },
        [&] { ApprovalViewModel model(scheduler, Bytes(16), {}, FrameSender()); },
        [&] {
            HarnessSwitchViewModel model(scheduler, {.paneId = "pane-1", .epoch = 1},
                                         FrameSender());
        },
        [] {
            NewWorkspaceViewModel model{"s1", FrameSender()};
        },
        [] {
            NewWorkspaceViewModel model{std::vector<Session>(), FrameSender()};
        },
        [] { RepoDiffViewModel model{FrameSender()}; },
        [] { RepoLogViewModel model{FrameSender()}; },
        [] { StartAgentViewModel model({}, FrameSender()); },
    };
    for (const auto& make : makes)
        EXPECT_THROW(make(), std::invalid_argument);
}

} // namespace
} // namespace velmor::testing
