#pragma once

#include "support/View/AssistiveTechnology.h"

#include <QAccessible>

class QObject;

namespace velmor::testing {

/// Takes the accessibility updates that views send while it lives, as the platform's bridge to
/// assistive technologies would, and counts each object's announced changes of its disabled
/// state. One lives at a time.
class DisabledChanges {
public:
    DisabledChanges();
    ~DisabledChanges();

    DisabledChanges(const DisabledChanges&) = delete;
    DisabledChanges& operator=(const DisabledChanges&) = delete;

    /// How many changes of its disabled state `object` announced since the last call.
    int take(const QObject* object);

private:
    // Updates reach a handler only while an assistive technology's bridge is there.
    AssistiveTechnology bridge_;
    QAccessible::UpdateHandler previous_;
};

} // namespace velmor::testing
