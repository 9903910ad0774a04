import QtQuick
import DuviduDesign

// The glow behind a screen: three blurred discs, the first at the screen's point of attention.
// It draws nothing while the glow is off or transparency is reduced, takes no hits and is
// hidden from assistive technologies.
AmbientGlow {
    reduceTransparency: VelmorMaterialEnvironment.reduceTransparencyOverride
                        ?? VelmorMaterialEnvironment.reduceTransparency
    Accessible.ignored: true
}
