#pragma once

#include "VelmorPlatform/Scheduler.h"

#include <utility>

namespace velmor {

/// Ends an asynchronous operation whose result is known at once: `done`, if set, receives it on a
/// later turn.
template <class... Result>
void completeLater(Scheduler& scheduler, Completion<Result...> done,
                   std::type_identity_t<Result>... result) {
    if (!done)
        return;
    scheduler
        .post([done = std::move(done), ... result = std::move(result)]() mutable {
            done(std::move(result)...);
        })
        .detach();
}

} // namespace velmor
