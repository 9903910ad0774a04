#pragma once

#include "VelmorPlatform/Linux/Network/TeardownQueue.h"

#include <functional>
#include <memory>

typedef struct _NiceAgent NiceAgent;

namespace velmor {

/// Takes WebRTC pipelines down on a thread of its own, never on one of the pipeline's: each once
/// its moment has come (see `TeardownQueue`), and after its ICE agent has given back its TURN
/// allocations. Those are given back side by side, so a TURN server that doesn't answer costs each
/// connection its own wait, never another's. As the process exits, what is held goes at once and
/// what is being given back gets `exitReleaseLimit` in all before its pipeline is stopped anyway.
class PipelineTeardowns {
public:
    /// Runs on the teardown thread when the moment has come: cuts the pipeline off from its owner
    /// and gives its ICE agent, with a reference for the caller, or null when it has none.
    using Begin = std::function<NiceAgent*()>;
    /// Runs on the teardown thread once the allocations are given back: stops the pipeline.
    using Stop = std::function<void()>;

    /// How long the process's exit waits for allocations still being given back.
    static constexpr Duration exitReleaseLimit = 250ms;
    /// libnice gives up on a server that doesn't answer after its own retransmissions, some
    /// seconds; past this the pipeline is stopped anyway.
    static constexpr Duration releaseLimit = 30s;

    static PipelineTeardowns& shared();

    void add(TeardownQueue::Moment notBefore, Begin begin, Stop stop);

    /// Waits for the teardown thread, as the process exits.
    ~PipelineTeardowns();

    PipelineTeardowns(const PipelineTeardowns&) = delete;
    PipelineTeardowns& operator=(const PipelineTeardowns&) = delete;

private:
    PipelineTeardowns();

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velmor
