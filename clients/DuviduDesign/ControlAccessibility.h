#pragma once

namespace velmor {

/// Has every control, each of which derives from QtQuick.Templates, report itself disabled to
/// assistive technologies exactly while it is disabled, by itself or by an item around it, and
/// announce each change. Qt Quick's interface for an item otherwise leaves that state out, and a
/// screen reader would offer a button that does nothing. A button or a toggle is one element,
/// named for what it shows, with none of the texts and marks inside it as elements of their own.
/// Takes effect for the interfaces made after it, so it runs before any view loads.
void useControlAccessibility();

} // namespace velmor
