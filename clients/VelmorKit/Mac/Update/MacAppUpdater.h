#pragma once

namespace velmor {

/// The application's updater, as the update model sees it. Main thread only.
class MacAppUpdater {
public:
    virtual ~MacAppUpdater() = default;

    virtual bool hasStarted() const = 0;

    /// Starts a check that the user asked for. The updater itself tells the user the result.
    virtual void checkForUpdates() = 0;
};

} // namespace velmor
