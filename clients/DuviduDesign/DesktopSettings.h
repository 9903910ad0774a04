#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace velmor {

/// The desktop's accessibility settings, as its settings portal reports them: high contrast
/// ("org.freedesktop.appearance" contrast 1) and whether animations are off
/// ("org.gnome.desktop.interface" enable-animations false). Both are off without a portal. Read
/// once, then followed through the portal's change notifications, on the main thread.
class DesktopSettings : public QObject {
    Q_OBJECT

public:
    static DesktopSettings& shared();

    bool highContrast() const { return highContrast_; }
    bool reduceMotion() const { return reduceMotion_; }

Q_SIGNALS:
    void highContrastChanged(bool on);
    void reduceMotionChanged(bool on);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    DesktopSettings();

    void read(const QString& group, const QString& key);
    void take(const QString& group, const QString& key, const QVariant& value);

    bool highContrast_ = false;
    bool reduceMotion_ = false;
};

} // namespace velmor
