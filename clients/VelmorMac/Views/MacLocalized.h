#pragma once

#include <QCoreApplication>
#include <QString>

namespace velmor {

/// A literal text of the screens, by its English key.
inline QString localized(const char* key) {
    return QCoreApplication::translate("VelmorMac", key);
}

} // namespace velmor
