#include "VelmorKit/Agents/StartAgentViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

StartAgentViewModel::StartAgentViewModel(StartAgentTarget target, FrameSender send)
    : target_(std::move(target)), send_(requireSender(std::move(send))) {}

void StartAgentViewModel::apply(const CatalogSnapshot& snapshot) {
    const UpdateGroup group;
    engines_ = firstOfEach(snapshot.engines, &Engine::name);
    const std::optional<std::string> acked = ackedPaneId_.value();
    if (acked && std::ranges::any_of(snapshot.panes,
                                     [&](const Pane& pane) { return pane.paneId == *acked; })) {
        startedPaneId_ = acked;
        ackedPaneId_ = std::nullopt;
    }
}

void StartAgentViewModel::start(const std::string& engine, const std::string& firstPrompt) {
    if (std::ranges::none_of(engines_.value(),
                             [&](const Engine& listed) { return listed.name == engine; }))
        return;
    const auto watch = lifetime_.watch();
    const std::uint64_t request = ++requests_;
    const auto sequence =
        send_(StartAgent{.target = target_, .engine = engine, .firstPrompt = firstPrompt});
    // A request made while this one was written, as the link's observers may, is the latest.
    if (watch && request == requests_)
        pendingStartSeq_ = sequence;
}

void StartAgentViewModel::receive(const WireFrame& frame) {
    const auto* ack = std::get_if<Ack>(&frame.body);
    if (!ack || pendingStartSeq_.value() != ack->inReplyTo || namesAnotherWorkspace(*ack))
        return;
    const UpdateGroup group;
    pendingStartSeq_ = std::nullopt;
    ackedPaneId_ = ack->paneId;
}

/// An acknowledgement that names a workspace must name the one the start went to.
bool StartAgentViewModel::namesAnotherWorkspace(const Ack& ack) const {
    const auto* workspace = std::get_if<StartAgentTarget::WorkspaceId>(&target_);
    return workspace && !ack.workspaceId.empty() && ack.workspaceId != workspace->workspaceId;
}

} // namespace velmor
