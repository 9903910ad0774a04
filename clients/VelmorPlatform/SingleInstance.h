#pragma once

#include <functional>

namespace velmor {

/// The one copy of the application that runs for the user. A copy launched while it runs hands
/// over to it and quits, as the desktop does for an application that is already open.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;

    /// Whether this copy is the one that runs. When another is, it has been asked to come forward,
    /// and this copy quits without touching anything.
    virtual bool claim() = 0;

    /// Called from the event loop when a later copy hands over.
    std::function<void()> onHandover;
};

} // namespace velmor
