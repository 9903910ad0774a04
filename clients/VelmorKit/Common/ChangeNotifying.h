#pragma once

#include <QProperty>

#include <utility>

namespace velmor {

/// Changes the property's value in place and tells its observers, as they must hear of a list
/// changed in place. Nothing is copied, so appending a page to a long list costs the page. The
/// value is left as `change` leaves it, also when it throws; `change` must not read the property.
template <class T, class Change>
void changeNotifying(QProperty<T>& property, Change&& change) {
    // The value is moved out and back in: the property hands out only a read-only view of it.
    struct PutBack {
        QProperty<T>& property;
        T value;
        ~PutBack() { property.setValueBypassingBindings(std::move(value)); }
    };
    {
        PutBack held{property, std::move(const_cast<T&>(property.valueBypassingBindings()))};
        std::forward<Change>(change)(held.value);
    }
    property.bindingData().notifyObservers(&property);
}

} // namespace velmor
