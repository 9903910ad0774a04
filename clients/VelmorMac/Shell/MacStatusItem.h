#pragma once

#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"
#include "VelmorMac/Shell/MacPopover.h"
#include "VelmorMac/Shell/MacTrayIcon.h"
#include "VelmorPlatform/SoftwareUpdater.h"

#include <memory>

namespace velmor {

/// The application's place on the desktop: a tray icon with the usage rings that opens the
/// popover beside it, or, while the desktop has no tray, the popover as an ordinary window. It
/// moves from one to the other as a tray comes or goes.
class MacStatusItem {
public:
    MacStatusItem(MacRootView& root, const MacScreenTable& screens,
                  MacPopover::PrepareEngine prepareEngine);
    ~MacStatusItem();

    bool hasTrayIcon() const { return tray_.tray() == MacTrayIcon::Tray::shows; }
    MacPopover& popover() { return popover_; }

    /// Once the application has launched: from then on, without a tray the window shows, as the
    /// only way in.
    void start();

    /// Shows the popover: the panel beside `click`, where the tray icon was clicked in the
    /// desktop's own pixels, or the window.
    void open(QPoint click = {});

    void showNotice(const UpdateNotice& notice);

private:
    void redrawIcon();
    void followTray();

    MacMenuBarIconLabel label_;
    MacTrayIcon tray_;
    MacPopover popover_;
    bool started_ = false;
};

} // namespace velmor
