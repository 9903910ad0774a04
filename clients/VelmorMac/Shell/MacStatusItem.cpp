#include "VelmorMac/Shell/MacStatusItem.h"

#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarStatusImage.h"

#include <QCursor>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace velmor {
namespace {

MacPopover::Style styleFor(bool hasTray) {
    return hasTray ? MacPopover::Style::besideTrayIcon : MacPopover::Style::window;
}

} // namespace

MacStatusItem::MacStatusItem(MacRootView& root, const MacScreenTable& screens,
                             MacPopover::PrepareEngine prepareEngine)
    : label_(root.coordinator()),
      tray_(QSystemTrayIcon::isSystemTrayAvailable() ? std::make_unique<QSystemTrayIcon>()
                                                     : nullptr),
      popover_(root, screens, std::move(prepareEngine), styleFor(tray_ != nullptr)) {
    if (!tray_)
        return;
    label_.onChange = [this] { redrawIcon(); };
    redrawIcon();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason != QSystemTrayIcon::Trigger)
                             return;
                         if (popover_.isOpen())
                             popover_.close();
                         else
                             open();
                     });
    tray_->show();
}

MacStatusItem::~MacStatusItem() = default;

void MacStatusItem::open() {
    if (!tray_)
        return popover_.open();
    // Some trays don't tell where the icon is; the pointer that just clicked it is close by.
    const QRect icon = tray_->geometry();
    popover_.open(icon.isValid() && !icon.isEmpty() ? icon : QRect(QCursor::pos(), QSize(1, 1)));
}

void MacStatusItem::redrawIcon() {
    const auto& [rings, badge] = label_.content();
    tray_->setIcon(QIcon(QPixmap::fromImage(MacMenuBarStatusImage::render(rings, badge))));
    // The image carries pixels only; the tray shows what a screen reader would say.
    tray_->setToolTip(MacMenuBarIconView{rings, badge}.accessibilityLabel());
}

void MacStatusItem::showNotice(const UpdateNotice& notice) {
    const QString title = QString::fromStdString(notice.title);
    const QString message = QString::fromStdString(notice.message);
    if (tray_) {
        const auto icon = notice.kind == UpdateNotice::Kind::failed ? QSystemTrayIcon::Warning
                                                                    : QSystemTrayIcon::Information;
        return tray_->showMessage(title, message, icon);
    }
    auto* box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace velmor
