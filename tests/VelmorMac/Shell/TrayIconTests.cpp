#include "VelmorMac/Shell/MacTrayIcon.h"

#include "support/SessionBus.h"
#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

/// A stand-in for the desktop's notification service, which records what it is asked to show.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities;
    QStringList summaries;
    QStringList bodies;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        summaries << summary;
        bodies << body;
        return uint(bodies.size());
    }
};

/// A bus of its own, with a tray and a notification service on it.
struct TrayIcon : ::testing::Test {
    TrayIcon() {
        const QString address = bus.address;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        tray.setProcessEnvironment(environment);
        tray.start(TRAY_HOST, {});
        EXPECT_TRUE(tray.waitForReadyRead(10'000));

        QDBusConnection desktop = QDBusConnection::connectToBus(address, "desktop");
        EXPECT_TRUE(desktop.registerService("org.freedesktop.Notifications"));
        EXPECT_TRUE(desktop.registerObject("/org/freedesktop/Notifications", &notifications,
                                           QDBusConnection::ExportAllSlots));
        icon = std::make_unique<MacTrayIcon>(QDBusConnection::connectToBus(address, "app"));
        EXPECT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::shows; }));
    }
    ~TrayIcon() override {
        icon.reset();
        QDBusConnection::disconnectFromBus("app");
        QDBusConnection::disconnectFromBus("desktop");
        tray.terminate();
        tray.waitForFinished();
    }

    SessionBus bus;
    QProcess tray;
    NotificationService notifications;
    std::unique_ptr<MacTrayIcon> icon;
};

TEST_F(TrayIcon, AMessageReachesTheNotificationServiceAsPlainText) {
    const QString title = "Velmor <b>2.0</b> is available";
    const QString message = "Get it at https://velmor.example/get?from=1.9&to=<2.0>";
    const struct {
        QStringList capabilities;
        QString body;
    } cases[] = {
        {{"body", "body-markup", "actions"},
         "Get it at https://velmor.example/get?from=1.9&amp;to=&lt;2.0&gt;"},
        {{"body"}, message},
    };

    for (const auto& expected : cases) {
        notifications.capabilities = expected.capabilities;
        notifications.bodies.clear();
        icon->showMessage(title, message, false);
        ASSERT_TRUE(waitUntil([&] { return !notifications.bodies.empty(); }));
        EXPECT_EQ(notifications.bodies.front().toStdString(), expected.body.toStdString());
        EXPECT_EQ(notifications.summaries.back().toStdString(), title.toStdString());
    }
}

/// A tray in two processes, as where the desktop's shell hosts the items: a watcher that stays,
/// and a shell that owns a host's name, registers it with the watcher, and may quit or restart.
/// The watcher goes on saying that a host is there once one has been, and never tells of a change.
struct TrayApart : ::testing::Test {
    TrayApart() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        watcher.setProcessEnvironment(environment);
        watcher.start(TRAY_HOST, {"--apart"});
        EXPECT_TRUE(watcher.waitForReadyRead(10'000));
        watcher.readLine();
    }
    ~TrayApart() override {
        icon.reset();
        QDBusConnection::disconnectFromBus("app");
        QDBusConnection::disconnectFromBus("shell");
        watcher.terminate();
        watcher.waitForFinished();
    }

    QDBusConnection shell() { return QDBusConnection::connectToBus(bus.address, "shell"); }
    /// A shell starts anew under a name of its own.
    void startShell() {
        hostName = "org.kde.StatusNotifierHost-" + QString::number(++shells);
        ASSERT_TRUE(shell().registerService(hostName));
        const QDBusMessage reply =
            shell().call(QDBusMessage::createMethodCall(
                             "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierHost")
                         << hostName);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void stopShell() { ASSERT_TRUE(shell().unregisterService(hostName)); }
    /// How many times an item has registered with the watcher.
    int registrations() {
        output += QString::fromUtf8(watcher.readAllStandardOutput());
        return int(output.count('\n'));
    }
    bool watcherSaysAHostIsThere() {
        const QDBusMessage reply =
            shell().call(QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                                                        "/StatusNotifierWatcher",
                                                        "org.freedesktop.DBus.Properties", "Get")
                         << "org.kde.StatusNotifierWatcher"
                         << "IsStatusNotifierHostRegistered");
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    SessionBus bus;
    QProcess watcher;
    QString output;
    QString hostName;
    int shells = 0;
    std::unique_ptr<MacTrayIcon> icon;
};

TEST_F(TrayApart, ShowsOnlyWhileTheShellIsThereThoughItsWatcherSaysItStillIs) {
    ASSERT_NO_FATAL_FAILURE(startShell());
    icon = std::make_unique<MacTrayIcon>(QDBusConnection::connectToBus(bus.address, "app"));
    ASSERT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::shows; }));
    EXPECT_EQ(registrations(), 1);

    // The shell quits or crashes: only its name tells.
    ASSERT_NO_FATAL_FAILURE(stopShell());
    EXPECT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::none; }));
    EXPECT_TRUE(watcherSaysAHostIsThere());

    // Back, it finds the item at the watcher again.
    ASSERT_NO_FATAL_FAILURE(startShell());
    EXPECT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::shows; }));
    EXPECT_TRUE(waitUntil([&] { return registrations() == 2; }));

    // A restart, gone and back at once, ends in the tray too, however the news of it is met.
    for (int restart = 1; restart <= 5; ++restart) {
        const int registered = registrations();
        ASSERT_NO_FATAL_FAILURE(stopShell());
        ASSERT_NO_FATAL_FAILURE(startShell());
        EXPECT_TRUE(waitUntil([&] {
            return registrations() > registered && icon->tray() == MacTrayIcon::Tray::shows;
        })) << restart;
    }
}

TEST_F(TrayApart, StartsAsAWindowWhileTheWatcherHasNoHostAndTrustsANewWatcherAfresh) {
    icon = std::make_unique<MacTrayIcon>(QDBusConnection::connectToBus(bus.address, "app"));
    ASSERT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::none; }));
    ASSERT_NO_FATAL_FAILURE(startShell());
    EXPECT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::shows; }));
    ASSERT_NO_FATAL_FAILURE(stopShell());
    EXPECT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::none; }));

    // A watcher that hosts the items itself owns no host's name: a host's name seen beside the
    // watcher before counts for nothing once another watcher has come.
    watcher.terminate();
    watcher.waitForFinished();
    watcher.start(TRAY_HOST, {});
    EXPECT_TRUE(waitUntil([&] { return icon->tray() == MacTrayIcon::Tray::shows; }));
}

} // namespace
} // namespace velmor::testing

#include "TrayIconTests.moc"
