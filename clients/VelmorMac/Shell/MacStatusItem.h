#pragma once

#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"
#include "VelmorMac/Shell/MacPopover.h"
#include "VelmorPlatform/SoftwareUpdater.h"

#include <memory>

class QSystemTrayIcon;

namespace velmor {

/// The application's place on the desktop: a tray icon with the usage rings that opens the
/// popover beside it, or, where the desktop has no tray, the popover as an ordinary window.
class MacStatusItem {
public:
    MacStatusItem(MacRootView& root, const MacScreenTable& screens,
                  MacPopover::PrepareEngine prepareEngine);
    ~MacStatusItem();

    bool hasTrayIcon() const { return tray_ != nullptr; }
    MacPopover& popover() { return popover_; }

    /// Opens the popover beside the icon, or shows the window.
    void open();

    void showNotice(const UpdateNotice& notice);

private:
    void redrawIcon();

    MacMenuBarIconLabel label_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    MacPopover popover_;
};

} // namespace velmor
