import QtQuick
import DuviduDesign
import VelmorMacViews

// The surface of every card, placed behind its content: a faint fill with a hairline edge. The
// edge is the inner half of a one-point stroke, as a stroke clipped to its own outline shows.
// The card adds no padding.
ContinuousRectangle {
    color: MacBoardRawColor.card
    borderColor: VelmorSemanticColor.line
    borderWidth: 0.5
}
