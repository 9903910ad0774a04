#pragma once

#include <functional>

namespace velmor {

/// The one copy of the application that runs for the user. A copy launched while it runs hands
/// over to it and quits, as the desktop does for an application that is already open.
class SingleInstance {
public:
    enum class Claim {
        /// This copy is the one that runs.
        runs,
        /// Another copy runs, and has been asked to come forward; this one quits without touching
        /// anything.
        runsElsewhere,
        /// This copy can't tell whether another runs, so it must not run either: it has said why,
        /// and quits.
        failed,
    };

    virtual ~SingleInstance() = default;

    virtual Claim claim() = 0;

    /// Called from the event loop when a later copy hands over.
    std::function<void()> onHandover;
};

} // namespace velmor
