#pragma once

#include <QProperty>

namespace velmor {

/// While one lives, observers hear of no property change; they see all of them when it ends.
/// Properties that are bindings keep their old value until then, too.
class UpdateGroup {
public:
    UpdateGroup() { Qt::beginPropertyUpdateGroup(); }
    ~UpdateGroup() { Qt::endPropertyUpdateGroup(); }

    UpdateGroup(const UpdateGroup&) = delete;
    UpdateGroup& operator=(const UpdateGroup&) = delete;
};

} // namespace velmor
