#include "DuviduDesign/LowPowerMode.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace velmor {
namespace {

const QString service = QStringLiteral("net.hadess.PowerProfiles");
const QString path = QStringLiteral("/net/hadess/PowerProfiles");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");
const QString powerSaver = QStringLiteral("power-saver");

} // namespace

LowPowerMode& LowPowerMode::shared() {
    static LowPowerMode* mode = new LowPowerMode;
    return *mode;
}

LowPowerMode::LowPowerMode() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(service, path, properties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readProfile();
}

void LowPowerMode::readProfile() {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    get << service << activeProfile;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (!reply.isError())
                    takeProfile(reply.value().variant().toString());
                call->deleteLater();
            });
}

void LowPowerMode::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated) {
    if (interface != service)
        return;
    if (changed.contains(activeProfile))
        takeProfile(changed.value(activeProfile).toString());
    else if (invalidated.contains(activeProfile))
        readProfile();
}

void LowPowerMode::takeProfile(const QString& profile) {
    const bool enabled = profile == powerSaver;
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Q_EMIT changed(enabled);
}

} // namespace velmor
