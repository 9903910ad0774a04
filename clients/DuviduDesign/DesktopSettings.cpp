#include "DuviduDesign/DesktopSettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velmor {
namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString contrast = QStringLiteral("contrast");
const QString interface = QStringLiteral("org.gnome.desktop.interface");
const QString animations = QStringLiteral("enable-animations");
const QString textScaling = QStringLiteral("text-scaling-factor");
// The portal's value for high contrast; 0 is none asked for.
constexpr unsigned highContrastValue = 1;

/// The portal answers a read with a value that is itself wrapped in a variant.
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.canConvert<QDBusArgument>()) {
        QDBusVariant inner;
        value.value<QDBusArgument>() >> inner;
        return unwrapped(inner.variant());
    }
    return value;
}

} // namespace

DesktopSettings& DesktopSettings::shared() {
    static DesktopSettings* desktop = new DesktopSettings;
    return *desktop;
}

DesktopSettings::DesktopSettings() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portal, path, settings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(appearance, contrast);
    read(interface, animations);
    read(interface, textScaling);
}

void DesktopSettings::read(const QString& group, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portal, path, settings, QStringLiteral("Read"));
    call << group << key;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher* answer) {
                const QDBusPendingReply<QDBusVariant> reply = *answer;
                if (!reply.isError())
                    take(group, key, unwrapped(reply.value().variant()));
                answer->deleteLater();
            });
}

void DesktopSettings::settingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value) {
    take(group, key, unwrapped(value.variant()));
}

void DesktopSettings::take(const QString& group, const QString& key, const QVariant& value) {
    if (group == appearance && key == contrast) {
        const bool on = value.toUInt() == highContrastValue;
        if (on != highContrast_) {
            highContrast_ = on;
            Q_EMIT highContrastChanged(on);
        }
    } else if (group == interface && key == animations) {
        const bool on = !value.toBool();
        if (on != reduceMotion_) {
            reduceMotion_ = on;
            Q_EMIT reduceMotionChanged(on);
        }
    } else if (group == interface && key == textScaling) {
        const double scale = value.toDouble();
        if (scale > 0 && scale != textScale_) {
            textScale_ = scale;
            Q_EMIT textScaleChanged(scale);
        }
    }
}

} // namespace velmor
