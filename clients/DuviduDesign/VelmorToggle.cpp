#include "DuviduDesign/VelmorToggle.h"

namespace velmor {

VelmorToggle::VelmorToggle(QQuickItem* parent) : QQuickAbstractButton(parent) {}

void VelmorToggle::classBegin() {
    QQuickAbstractButton::classBegin();
    // Checkable, so that Qt Quick gives it the check box's role and states. Not in the
    // constructor: with accessibility on, that would make the item's QML data before the engine
    // makes its own in its place, and the first would leak.
    setCheckable(true);
}

void VelmorToggle::accessibleToggleAction() {
    if (isEnabled())
        Q_EMIT toggledTo(!isChecked());
}

void VelmorToggle::accessiblePressAction() {
    accessibleToggleAction();
}

void VelmorToggle::nextCheckState() {
    Q_EMIT toggledTo(!isChecked());
}

} // namespace velmor
