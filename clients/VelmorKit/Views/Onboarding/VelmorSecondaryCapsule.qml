import DuviduDesign

// Another way forward: a faint fill with a quieter title.
VelmorActionCapsule {
    fill: VelmorSemanticColor.tint
    foreground: VelmorSemanticColor.text2
}
