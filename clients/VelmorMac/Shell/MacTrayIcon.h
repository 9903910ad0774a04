#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace velmor {

class MacTrayItemAdaptor;

/// The application's icon in the desktop's tray, as a status notifier item on the session bus.
/// The item stays on the bus for the life of the icon and is offered to each tray that comes,
/// however late, and again whenever the tray starts anew; the icon knows whether a tray shows it.
/// A tray shows it while the tray's watcher says that a host is there and, once a host's name has
/// been on the bus beside that watcher, while one still is: a watcher apart from its host may keep
/// saying so after the host has gone.
/// It has no menu: an empty one stands at its menu's path. Its messages go to the desktop's
/// notification service.
class MacTrayIcon final : public QObject {
    Q_OBJECT

public:
    enum class Tray {
        /// Not yet told: the tray's answer is on its way.
        unknown,
        none,
        shows,
    };

    /// Without a connection to a bus there is no tray, from the start.
    explicit MacTrayIcon(const QDBusConnection& connection = QDBusConnection::sessionBus());
    ~MacTrayIcon() override;

    Tray tray() const { return tray_; }
    /// Called when the first answer comes, and then whenever a tray takes the icon or lets it go.
    std::function<void()> onTrayChanged;

    /// Called when the user clicks the icon, with where the tray says the click was; the origin
    /// where it doesn't say.
    std::function<void(QPoint)> onActivated;

    void setIcon(const QImage& image);
    void setToolTip(const QString& text);
    /// Shows plain text. Where the notification service reads the message as markup, it gets the
    /// text escaped.
    void showMessage(const QString& title, const QString& message, bool isWarning);

private Q_SLOTS:
    /// Asks the bus whether a host is there and the tray whether it has a host that shows items,
    /// and if so tells the tray where the item is: at its path under the connection's own name.
    /// The answer to an earlier question, late, counts for nothing.
    void lookForTray();

private:
    friend class MacTrayItemAdaptor;

    void askWatcher();
    /// Sends `message`, and gives `then` its reply unless another question has been asked since.
    void ask(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then);
    void setTray(Tray tray);

    QDBusConnection connection_;
    std::unique_ptr<MacTrayItemAdaptor> item_;
    std::unique_ptr<QObject> menu_;
    std::unique_ptr<QDBusServiceWatcher> trayWatcher_;
    std::unique_ptr<QDBusServiceWatcher> hostWatcher_;
    /// Whether a host's name has been on the bus since the watcher came.
    bool hostNamed_ = false;
    Tray tray_ = Tray::unknown;
    std::uint64_t question_ = 0;
};

} // namespace velmor
