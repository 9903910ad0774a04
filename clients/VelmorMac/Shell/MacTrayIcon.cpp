#include "VelmorMac/Shell/MacTrayIcon.h"

#include "VelmorKit/Common/AppLog.h"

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

#include <algorithm>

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

/// A menu entry with the entries below it, as the menu's interface has it. The item's menu is one
/// entry, the root, with nothing below it.
struct MacTrayMenuLayout {
    int id = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const MacTrayMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MacTrayMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

/// An entry's properties, as asked for by id.
struct MacTrayMenuProperties {
    int id = 0;
    QVariantMap properties;
};
using MacTrayMenuPropertyList = QList<MacTrayMenuProperties>;

QDBusArgument& operator<<(QDBusArgument& argument, const MacTrayMenuProperties& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MacTrayMenuProperties& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace velmor

Q_DECLARE_METATYPE(velmor::MacTrayPixmap)
Q_DECLARE_METATYPE(velmor::MacTrayToolTip)
Q_DECLARE_METATYPE(velmor::MacTrayMenuLayout)
Q_DECLARE_METATYPE(velmor::MacTrayMenuProperties)

namespace velmor {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// Hosts own a name of one of these forms, with a number of their own after the dash.
const QString hostPrefixes[] = {QStringLiteral("org.kde.StatusNotifierHost-"),
                                QStringLiteral("org.freedesktop.StatusNotifierHost-")};
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/StatusNotifierItem/Menu");
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

bool isHostName(const QString& name) {
    return std::ranges::any_of(hostPrefixes,
                               [&](const QString& prefix) { return name.startsWith(prefix); });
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
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(velmor::MacTrayPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(velmor::MacTrayPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString IconThemePath READ noName)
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
    // The icon is drawn whole each time: it has no overlay, no other image for attention, and no
    // themed icons of its own.
    QString noName() const { return {}; }
    MacTrayPixmaps noPixmaps() const { return {}; }
    MacTrayToolTip toolTip() const { return {{}, {}, toolTip_, {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(menuPath); }

    MacTrayPixmaps pixmaps_;
    QString toolTip_;

public Q_SLOTS:
    void Activate(int x, int y) {
        AppLog::app.debug("tray_activated x={} y={}", x, y);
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

/// The item's menu, empty: trays that read a menu find one with nothing in it, and the icon has
/// only its click.
class MacTrayMenuAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int, int, const QStringList&, velmor::MacTrayMenuLayout& layout) {
        layout = {};
        return revision;
    }
    velmor::MacTrayMenuPropertyList GetGroupProperties(const QList<int>&, const QStringList&) {
        return {};
    }
    void Event(int, const QString&, const QDBusVariant&, uint) {}
    bool AboutToShow(int) { return false; }

Q_SIGNALS:
    void LayoutUpdated(uint revision, int parent);

private:
    static constexpr uint revision = 1;
};

MacTrayIcon::MacTrayIcon(const QDBusConnection& connection)
    : connection_(connection), item_(std::make_unique<MacTrayItemAdaptor>(*this)),
      menu_(std::make_unique<MacTrayMenuAdaptor>()) {
    qDBusRegisterMetaType<MacTrayPixmap>();
    qDBusRegisterMetaType<MacTrayPixmaps>();
    qDBusRegisterMetaType<MacTrayToolTip>();
    qDBusRegisterMetaType<MacTrayMenuLayout>();
    qDBusRegisterMetaType<MacTrayMenuProperties>();
    qDBusRegisterMetaType<MacTrayMenuPropertyList>();
    if (!connection_.isConnected()) {
        tray_ = Tray::none;
        return;
    }
    constexpr QDBusConnection::RegisterOptions exported = QDBusConnection::ExportAllProperties |
                                                          QDBusConnection::ExportAllSlots |
                                                          QDBusConnection::ExportAllSignals;
    connection_.registerObject(itemPath, item_.get(), exported);
    connection_.registerObject(menuPath, menu_.get(), exported);
    // The tray may come after the application, as it does where both start with the session, go,
    // and come again.
    trayWatcher_ = std::make_unique<QDBusServiceWatcher>(watcherService, connection_,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
    connect(trayWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // A new watcher may be one that hosts the items itself.
                hostNamed_ = false;
                if (owner.isEmpty()) {
                    ++question_;
                    setTray(Tray::none);
                } else {
                    lookForTray();
                }
            });
    // The hosts' names come and go with their processes, whatever their watcher says. A trailing
    // star watches every name in the namespace before it.
    hostWatcher_ = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde*"), connection_,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
    hostWatcher_->addWatchedService(QStringLiteral("org.freedesktop*"));
    connect(hostWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& owner) {
                if (!isHostName(name))
                    return;
                hostNamed_ = hostNamed_ || !owner.isEmpty();
                lookForTray();
            });
    // A tray whose host comes after its watcher says so; some also say when the host goes.
    for (const char* change : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        connection_.connect(watcherService, watcherPath, watcherService, change, this,
                            SLOT(lookForTray()));
    lookForTray();
}

MacTrayIcon::~MacTrayIcon() {
    connection_.unregisterObject(menuPath);
    connection_.unregisterObject(itemPath);
}

void MacTrayIcon::lookForTray() {
    ++question_;
    ask(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "ListNames"),
        [this](const QDBusMessage& reply) {
            const bool hostOnTheBus =
                reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                std::ranges::any_of(reply.arguments().first().toStringList(), isHostName);
            hostNamed_ = hostNamed_ || hostOnTheBus;
            // A watcher apart from its host may go on saying that the host is there after it has
            // gone. One that hosts the items itself has no host's name beside it.
            if (hostNamed_ && !hostOnTheBus)
                return setTray(Tray::none);
            askWatcher();
        });
}

void MacTrayIcon::askWatcher() {
    ask(QDBusMessage::createMethodCall(watcherService, watcherPath,
                                       "org.freedesktop.DBus.Properties", "Get")
            << watcherService << QStringLiteral("IsStatusNotifierHostRegistered"),
        [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
                !reply.arguments().first().value<QDBusVariant>().variant().toBool())
                return setTray(Tray::none);
            // Again for each host that comes, which reads the items from the watcher.
            ask(QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                               "RegisterStatusNotifierItem")
                    << connection_.baseService(),
                [this](const QDBusMessage& reply) {
                    setTray(reply.type() == QDBusMessage::ReplyMessage ? Tray::shows : Tray::none);
                });
        });
}

void MacTrayIcon::ask(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then) {
    auto* call = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, question = question_, then = std::move(then)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (question == question_)
                    then(call->reply());
            });
}

void MacTrayIcon::setTray(Tray tray) {
    if (tray == tray_)
        return;
    tray_ = tray;
    AppLog::app.info("tray_changed shows={}", tray == Tray::shows);
    if (onTrayChanged)
        onTrayChanged();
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
