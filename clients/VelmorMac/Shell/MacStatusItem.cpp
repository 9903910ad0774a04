#include "VelmorMac/Shell/MacStatusItem.h"

#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarStatusImage.h"

#include <QCursor>

namespace velmor {
namespace {

MacPopover::Style styleFor(bool hasTray) {
    return hasTray ? MacPopover::Style::besideTrayIcon : MacPopover::Style::window;
}

} // namespace

MacStatusItem::MacStatusItem(MacRootView& root, const MacScreenTable& screens,
                             MacPopover::PrepareEngine prepareEngine)
    : label_(root.coordinator()), tray_(MacTrayIcon::createIfTrayAvailable()),
      popover_(root, screens, std::move(prepareEngine), styleFor(tray_ != nullptr)) {
    if (!tray_)
        return;
    label_.onChange = [this] { redrawIcon(); };
    redrawIcon();
    tray_->onActivated = [this](QPoint click) {
        if (popover_.isOpen())
            popover_.close();
        else
            open(click);
    };
}

MacStatusItem::~MacStatusItem() = default;

void MacStatusItem::open(QPoint anchor) {
    if (!tray_)
        return popover_.open();
    // Some trays don't tell where the click was; the pointer that just clicked is close by.
    popover_.open(QRect(anchor.isNull() ? QCursor::pos() : anchor, QSize(1, 1)));
}

void MacStatusItem::redrawIcon() {
    const auto& [rings, badge] = label_.content();
    tray_->setIcon(MacMenuBarStatusImage::render(rings, badge));
    // The image carries pixels only; the tray shows what a screen reader would say.
    tray_->setToolTip(MacMenuBarIconView{rings, badge}.accessibilityLabel());
}

void MacStatusItem::showNotice(const UpdateNotice& notice) {
    const QString title = QString::fromStdString(notice.title);
    const QString message = QString::fromStdString(notice.message);
    if (tray_)
        return tray_->showMessage(title, message, notice.kind == UpdateNotice::Kind::failed);
    popover_.showNotice(title, message);
}

} // namespace velmor
