#include "VelmorKit/Chat/ChatReaderPosition.h"

namespace velmor {

ChatReaderPosition::ChatReaderPosition(double contentHeight, double contentOffsetY,
                                       double containerHeight, double insetBottom)
    : distanceFromTail(contentHeight + insetBottom - (contentOffsetY + containerHeight)),
      offsetY(contentOffsetY) {
    const double scrollable = contentHeight + insetBottom - containerHeight;
    // A comparison with a NaN is false, so a NaN also gives 0.
    maximumOffsetY = scrollable >= 0 ? scrollable : 0;
}

} // namespace velmor
