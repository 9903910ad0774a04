import DuviduDesign

// The screen's main action: the accent fill with its title on it.
VelmorActionCapsule {
    fill: VelmorSemanticColor.accent
    foreground: VelmorSemanticColor.onAccent
}
