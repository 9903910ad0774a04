#pragma once

#include <QProperty>

#include <utility>

namespace velmor {

/// Sets the property and tells its observers even when the value is unchanged, as they must hear
/// of a list changed in place.
template <class T>
void assignNotifying(QProperty<T>& property, T value) {
    property.setValueBypassingBindings(std::move(value));
    property.bindingData().notifyObservers(&property);
}

} // namespace velmor
