#pragma once

namespace velmor {

/// Where the reader of a transcript stands, in points, as the view measures it.
struct ChatReaderPosition {
    /// From the bottom of the visible area to the end of the content; negative when the content
    /// is shorter than the container.
    double distanceFromTail = 0;
    double offsetY = 0;
    double maximumOffsetY = 0;

    ChatReaderPosition() = default;
    /// The bottom is the content's height plus the inset below it.
    ChatReaderPosition(double contentHeight, double contentOffsetY, double containerHeight,
                       double insetBottom);

    bool operator==(const ChatReaderPosition&) const = default;
};

} // namespace velmor
