#include "DuviduDesign/MotionSingleton.h"

#include "DuviduDesign/DesktopSettings.h"
#include "DuviduDesign/LowPowerMode.h"

namespace velmor {

MotionSingleton::MotionSingleton(QObject* parent)
    : QObject(parent), reduceMotion_(DesktopSettings::shared().reduceMotion()),
      lowPowerMode_(LowPowerMode::shared().isEnabled()) {
    connect(&DesktopSettings::shared(), &DesktopSettings::reduceMotionChanged, this,
            &MotionSingleton::setReduceMotion);
    connect(&LowPowerMode::shared(), &LowPowerMode::changed, this,
            &MotionSingleton::setLowPowerMode);
}

void MotionSingleton::setReduceMotion(bool on) {
    if (on == reduceMotion_)
        return;
    reduceMotion_ = on;
    Q_EMIT changed();
}

void MotionSingleton::setLowPowerMode(bool on) {
    if (on == lowPowerMode_)
        return;
    lowPowerMode_ = on;
    Q_EMIT changed();
}

} // namespace velmor
