#pragma once

#include "DuviduDesign/VelmorMotion.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The system's motion settings in QML, which follow the desktop's animations setting and the
/// low-power mode. Views read them through `VelmorMotionHold`, or `reduceMotion` directly for a
/// press.
class MotionSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorMotion)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(bool lowPowerMode READ lowPowerMode WRITE setLowPowerMode NOTIFY changed)

public:
    /// Starts from the system's settings and follows them.
    explicit MotionSingleton(QObject* parent = nullptr);

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    bool lowPowerMode() const { return lowPowerMode_; }
    void setLowPowerMode(bool on);

    Q_INVOKABLE static bool holds(bool reduceMotion, int scenePhase, bool lowPowerMode) {
        return VelmorMotionGate::holds(reduceMotion, static_cast<ScenePhase>(scenePhase),
                                       lowPowerMode);
    }

    /// Whether a launch shows the animated shimmer rather than the static progress.
    Q_INVOKABLE static bool launchProgressShimmers(bool reduceMotion) {
        return launchProgressMotion(reduceMotion) == LaunchProgressMotion::shimmer;
    }

Q_SIGNALS:
    void changed();

private:
    bool reduceMotion_ = false;
    bool lowPowerMode_ = false;
};

/// The scene phases in QML: `ScenePhase.active`.
class ScenePhaseSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScenePhase)
    QML_SINGLETON
    Q_PROPERTY(int active READ active CONSTANT)
    Q_PROPERTY(int inactive READ inactive CONSTANT)
    Q_PROPERTY(int background READ background CONSTANT)

public:
    using QObject::QObject;

    static int active() { return static_cast<int>(ScenePhase::active); }
    static int inactive() { return static_cast<int>(ScenePhase::inactive); }
    static int background() { return static_cast<int>(ScenePhase::background); }
};

} // namespace velmor
