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

} // namespace
} // namespace velmor::testing

#include "TrayIconTests.moc"
