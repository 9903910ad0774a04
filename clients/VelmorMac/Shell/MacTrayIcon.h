#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace velmor {

class MacTrayItemAdaptor;

/// The application's icon in the desktop's tray, as a status notifier item on the session bus.
/// Its messages go to the desktop's notification service.
class MacTrayIcon final : public QObject {
public:
    /// An icon, if the bus has a tray that shows status notifier items.
    static std::unique_ptr<MacTrayIcon>
    createIfTrayAvailable(const QDBusConnection& connection = QDBusConnection::sessionBus());
    ~MacTrayIcon() override;

    /// Called when the user clicks the icon, with where the tray says the click was; the origin
    /// where it doesn't say.
    std::function<void(QPoint)> onActivated;

    void setIcon(const QImage& image);
    void setToolTip(const QString& text);
    /// Shows plain text. Where the notification service reads the message as markup, it gets the
    /// text escaped.
    void showMessage(const QString& title, const QString& message, bool isWarning);

private:
    friend class MacTrayItemAdaptor;

    explicit MacTrayIcon(const QDBusConnection& connection);
    /// Tells the tray where the item is: at its path under the connection's own name. Again
    /// whenever the tray starts anew.
    void registerWithTray();

    QDBusConnection connection_;
    std::unique_ptr<MacTrayItemAdaptor> item_;
    std::unique_ptr<QDBusServiceWatcher> trayWatcher_;
};

} // namespace velmor
