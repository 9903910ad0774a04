#include "VelmorKit/Views/Hosts/HostConnectionVariant.h"

#include "VelmorPlatform/QtText.h"

#include <QString>

namespace velmor {
namespace {} // namespace

QVariantMap toVariant(const HostConnectionStatus& status) {
    return {
        {"title", toQString(status.title())},
        {"symbol", toQString(status.systemImage())},
        {"color", toQString(status.color().name())},
        {"spokenState", toQString(status.spokenState())},
    };
}

} // namespace velmor
