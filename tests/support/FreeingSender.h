#pragma once

#include "VelmorKit/Common/FrameSender.h"

#include <memory>

namespace velmor::testing {

/// A sender that frees the model holding it, as the link's connection callbacks may from within a
/// send, and then answers with `sequence`: written under it, or not written.
template <class Model>
FrameSender freeingSender(std::unique_ptr<Model>& model, std::optional<std::uint64_t> sequence) {
    return [&model, sequence](FrameBody) {
        // Read before the model goes, as this sender goes with it.
        const std::optional<std::uint64_t> answer = sequence;
        std::unique_ptr<Model>& doomed = model;
        doomed.reset();
        return answer;
    };
}

} // namespace velmor::testing
