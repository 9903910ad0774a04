#include "VelmorMac/Shell/MacStatusItem.h"

#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarStatusImage.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace velmor {
namespace {

/// A point in the desktop's own pixels, as trays give it, in the application's coordinates, which
/// differ where the application is scaled. Each screen keeps its top-left corner in both.
QPoint fromDesktopPixels(QPoint point) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const double scale = screen->devicePixelRatio();
        const QRect pixels(area.topLeft(), (QSizeF(area.size()) * scale).toSize());
        if (pixels.contains(point))
            return area.topLeft() + (QPointF(point - area.topLeft()) / scale).toPoint();
    }
    return point;
}

} // namespace

MacStatusItem::MacStatusItem(MacRootView& root, const MacScreenTable& screens,
                             MacPopover::PrepareEngine prepareEngine)
    : label_(root.coordinator()),
      popover_(root, screens, std::move(prepareEngine), MacPopover::Style::window) {
    // The item carries the icon even while no tray shows it, ready for one that comes.
    label_.onChange = [this] { redrawIcon(); };
    redrawIcon();
    tray_.onActivated = [this](QPoint click) {
        if (popover_.isOpen())
            popover_.close();
        else
            open(click);
    };
    tray_.onTrayChanged = [this] { followTray(); };
    followTray();
}

MacStatusItem::~MacStatusItem() = default;

void MacStatusItem::start() {
    started_ = true;
    followTray();
}

void MacStatusItem::followTray() {
    switch (tray_.tray()) {
    case MacTrayIcon::Tray::unknown:
        return;
    case MacTrayIcon::Tray::shows:
        // The window, if it shows, makes way for the icon.
        popover_.setStyle(MacPopover::Style::besideTrayIcon);
        return;
    case MacTrayIcon::Tray::none:
        popover_.setStyle(MacPopover::Style::window);
        if (started_ && !popover_.isOpen())
            popover_.open();
        return;
    }
}

void MacStatusItem::open(QPoint click) {
    if (!hasTrayIcon())
        return popover_.open();
    // Some trays don't tell where the click was; the pointer that just clicked is close by.
    popover_.open(click.isNull() ? QCursor::pos() : fromDesktopPixels(click));
}

void MacStatusItem::redrawIcon() {
    const auto& [rings, badge] = label_.content();
    tray_.setIcon(MacMenuBarStatusImage::render(rings, badge));
    // The image carries pixels only; the tray shows what a screen reader would say.
    tray_.setToolTip(MacMenuBarIconView{rings, badge}.accessibilityLabel());
}

void MacStatusItem::showNotice(const UpdateNotice& notice) {
    const QString title = QString::fromStdString(notice.title);
    const QString message = QString::fromStdString(notice.message);
    if (hasTrayIcon())
        return tray_.showMessage(title, message, notice.kind == UpdateNotice::Kind::failed);
    popover_.showNotice(title, message);
}

} // namespace velmor
