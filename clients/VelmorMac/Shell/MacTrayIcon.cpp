#include "VelmorMac/Shell/MacTrayIcon.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QtEndian>

namespace velmor {

/// One size of the icon: its pixels as ARGB, each a big-endian 32-bit number.
struct MacTrayPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using MacTrayPixmaps = QList<MacTrayPixmap>;

struct MacTrayToolTip {
    QString iconName;
    MacTrayPixmaps icon;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const MacTrayPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MacTrayPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MacTrayToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icon << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MacTrayToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icon >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

} // namespace velmor

Q_DECLARE_METATYPE(velmor::MacTrayPixmap)
Q_DECLARE_METATYPE(velmor::MacTrayToolTip)

namespace velmor {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

bool hasTray(const QDBusConnection& connection) {
    if (!connection.isConnected() || !connection.interface()->isServiceRegistered(watcherService))
        return false;
    const QDBusMessage reply =
        connection.call(QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                       "org.freedesktop.DBus.Properties", "Get")
                        << watcherService << QStringLiteral("IsStatusNotifierHostRegistered"));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

MacTrayPixmaps pixmapsOf(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels(qsizetype(argb.width()) * argb.height() * 4, Qt::Uninitialized);
    auto* into = reinterpret_cast<uchar*>(pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, into += 4)
            qToBigEndian(line[x], into);
    }
    return {{argb.width(), argb.height(), pixels}};
}

} // namespace

/// The item as the tray sees it on the bus: its properties, its signals and the calls that the
/// tray makes on a click or a scroll.
class MacTrayItemAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(velmor::MacTrayPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(velmor::MacTrayToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit MacTrayItemAdaptor(MacTrayIcon& icon) : icon_(icon) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return QCoreApplication::applicationName(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    MacTrayPixmaps iconPixmap() const { return pixmaps_; }
    MacTrayToolTip toolTip() const { return {{}, {}, toolTip_, {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath("/NO_DBUSMENU"); }

    MacTrayPixmaps pixmaps_;
    QString toolTip_;

public Q_SLOTS:
    void Activate(int x, int y) {
        if (icon_.onActivated)
            icon_.onActivated(QPoint(x, y));
    }
    // The icon has no menu and no other action.
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    void NewIcon();
    void NewToolTip();

private:
    MacTrayIcon& icon_;
};

std::unique_ptr<MacTrayIcon> MacTrayIcon::createIfTrayAvailable(const QDBusConnection& connection) {
    if (!hasTray(connection))
        return nullptr;
    return std::unique_ptr<MacTrayIcon>(new MacTrayIcon(connection));
}

MacTrayIcon::MacTrayIcon(const QDBusConnection& connection)
    : connection_(connection), item_(std::make_unique<MacTrayItemAdaptor>(*this)),
      trayWatcher_(std::make_unique<QDBusServiceWatcher>(
          watcherService, connection_, QDBusServiceWatcher::WatchForRegistration)) {
    qDBusRegisterMetaType<MacTrayPixmap>();
    qDBusRegisterMetaType<MacTrayPixmaps>();
    qDBusRegisterMetaType<MacTrayToolTip>();
    connection_.registerObject(itemPath, item_.get(),
                               QDBusConnection::ExportAllProperties |
                                   QDBusConnection::ExportAllSlots |
                                   QDBusConnection::ExportAllSignals);
    connect(trayWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [this] { registerWithTray(); });
    registerWithTray();
}

MacTrayIcon::~MacTrayIcon() {
    connection_.unregisterObject(itemPath);
}

void MacTrayIcon::registerWithTray() {
    connection_.asyncCall(QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                         watcherService,
                                                         "RegisterStatusNotifierItem")
                          << connection_.baseService());
}

void MacTrayIcon::setIcon(const QImage& image) {
    item_->pixmaps_ = pixmapsOf(image);
    Q_EMIT item_->NewIcon();
}

void MacTrayIcon::setToolTip(const QString& text) {
    if (text == item_->toolTip_)
        return;
    item_->toolTip_ = text;
    Q_EMIT item_->NewToolTip();
}

void MacTrayIcon::showMessage(const QString& title, const QString& message, bool isWarning) {
    // The summary is always plain text, the body only where the service does not say otherwise.
    auto* asking = new QDBusPendingCallWatcher(
        connection_.asyncCall(QDBusMessage::createMethodCall(
            notificationsService, notificationsPath, notificationsService, "GetCapabilities")),
        this);
    connect(asking, &QDBusPendingCallWatcher::finished, this,
            [this, title, message, isWarning](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *call;
                const bool readsMarkup =
                    capabilities.isError() || capabilities.value().contains("body-markup");
                connection_.asyncCall(
                    QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                   notificationsService, "Notify")
                    << QCoreApplication::applicationName() << 0u
                    << QString(isWarning ? "dialog-warning" : "dialog-information") << title
                    << (readsMarkup ? message.toHtmlEscaped() : message) << QStringList()
                    << QVariantMap() << -1);
            });
}

} // namespace velmor

#include "MacTrayIcon.moc"
