#include "DuviduDesign/PaletteSingleton.h"

namespace velmor {

QColor toQColor(const VelmorSemanticColor::RGBA& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

void PaletteSingleton::setIncreasedContrast(bool on) {
    if (on == increasedContrast_)
        return;
    increasedContrast_ = on;
    Q_EMIT changed();
}

QColor PaletteSingleton::shadow(double opacity) const {
    return toQColor(VelmorSemanticColor::shadow(opacity));
}

} // namespace velmor
