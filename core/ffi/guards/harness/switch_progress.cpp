#include "ffi/guards/harness/switch_progress.h"

namespace velmor::core::ffi {
namespace {

std::optional<SwitchProgress::Destination> complete_destination(const HarnessSwitchReply& reply) {
    if (reply.destination_pane_id.empty() || reply.destination_epoch == 0 ||
        reply.destination_session_id.empty() || reply.destination_workspace_id.empty() ||
        reply.destination_tab_id.empty())
        return std::nullopt;
    return SwitchProgress::Destination{reply.destination_pane_id, reply.destination_epoch,
                                       reply.destination_session_id, reply.destination_workspace_id,
                                       reply.destination_tab_id};
}

} // namespace

std::optional<SwitchProgress> SwitchProgress::of(const HarnessSwitchReply& reply) {
    auto destination = complete_destination(reply);
    if (reply.state == HarnessSwitchState::Ready && !destination)
        return std::nullopt;
    // A destination is started in the very pane that the conversation leaves.
    if (reply.destination_started &&
        (!destination || destination->pane_id != reply.pane_id ||
         destination->epoch != reply.epoch || !reply.conversation_prepared ||
         reply.state < HarnessSwitchState::Opening))
        return std::nullopt;
    return SwitchProgress{std::move(destination), reply.destination_started,
                          reply.conversation_prepared};
}

bool SwitchProgress::continues(const SwitchProgress& earlier) const {
    return (destination_started || !earlier.destination_started) &&
           (conversation_prepared || !earlier.conversation_prepared) &&
           (!earlier.destination || destination == earlier.destination);
}

} // namespace velmor::core::ffi
