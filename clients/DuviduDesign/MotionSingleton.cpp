#include "DuviduDesign/MotionSingleton.h"

namespace velmor {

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
