#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace velmor {

/// The desktop's accessibility settings, as its settings portal reports them: high contrast
/// ("org.freedesktop.appearance" contrast 1), whether animations are off
/// ("org.gnome.desktop.interface" enable-animations false) and the user's text size against the
/// default one (its text-scaling-factor). Off, off and 1 without a portal. Read once, then
/// followed through the portal's change notifications, on the main thread.
class DesktopSettings : public QObject {
    Q_OBJECT

public:
    static DesktopSettings& shared();

    bool highContrast() const { return highContrast_; }
    bool reduceMotion() const { return reduceMotion_; }
    double textScale() const { return textScale_; }

Q_SIGNALS:
    void highContrastChanged(bool on);
    void reduceMotionChanged(bool on);
    void textScaleChanged(double scale);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    DesktopSettings();

    void read(const QString& group, const QString& key);
    void take(const QString& group, const QString& key, const QVariant& value);

    bool highContrast_ = false;
    bool reduceMotion_ = false;
    double textScale_ = 1;
};

} // namespace velmor
