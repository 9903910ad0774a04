#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velmor {

/// The system's low-power mode, as the power-profiles daemon reports it: on while its active
/// profile is "power-saver". Off without the daemon. Read once, then followed through the
/// daemon's change notifications; both arrive on the main thread.
class LowPowerMode : public QObject {
    Q_OBJECT

public:
    static LowPowerMode& shared();

    bool isEnabled() const { return enabled_; }

Q_SIGNALS:
    void changed(bool enabled);

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    LowPowerMode();

    void readProfile();
    void takeProfile(const QString& profile);

    bool enabled_ = false;
};

} // namespace velmor
