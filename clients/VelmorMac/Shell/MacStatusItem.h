#pragma once

#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"
#include "VelmorMac/Shell/MacPopover.h"
#include "VelmorMac/Shell/MacTrayIcon.h"
#include "VelmorPlatform/SoftwareUpdater.h"

#include <memory>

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

    /// Opens the popover beside `anchor`, or shows the window.
    void open(QPoint anchor = {});

    void showNotice(const UpdateNotice& notice);

private:
    void redrawIcon();

    MacMenuBarIconLabel label_;
    std::unique_ptr<MacTrayIcon> tray_;
    MacPopover popover_;
};

} // namespace velmor
