#include "DuviduDesign/PaletteSingleton.h"

#include "DuviduDesign/DesktopSettings.h"

namespace velmor {

QColor toQColor(const VelmorSemanticColor::RGBA& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

PaletteSingleton::PaletteSingleton(QObject* parent)
    : QObject(parent), increasedContrast_(DesktopSettings::shared().highContrast()) {
    connect(&DesktopSettings::shared(), &DesktopSettings::highContrastChanged, this,
            &PaletteSingleton::setIncreasedContrast);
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
