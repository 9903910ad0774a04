#pragma once

#include "VelmorMac/App/Launch/MacAppEnvironment.h"
#include "VelmorMac/App/MacAppDelegate.h"
#include "VelmorMac/Shell/MacQuitSignals.h"
#include "VelmorMac/Shell/MacStatusItem.h"

namespace velmor {

/// The application: its object graph, its delegate, and its one place on the desktop. It starts
/// the first-launch work, and quits only through the delegate.
class VelmorMacApp {
public:
    /// Needs the application object. `prepareEngine` readies QML for the screens.
    VelmorMacApp(Scheduler& scheduler, const Bundle& bundle, std::string home,
                 const MacScreenTable& screens, MacPopover::PrepareEngine prepareEngine);

    /// The quit path: stops the service, then ends the event loop.
    void terminate();

    /// Shows the popover, for a copy launched later that has handed over to this one.
    void comeForward();

private:
    MacAppDelegate delegate_;
    MacAppEnvironment environment_;
    MacRootView rootView_;
    MacStatusItem statusItem_;
    MacQuitSignals quitSignals_;
    Task launching_;
    Task firstLaunch_;
    bool isTerminating_ = false;
};

} // namespace velmor
