#include "VelmorKit/Views/Hosts/HostConnectionVariant.h"

#include <QString>

namespace velmor {
namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QVariantMap toVariant(const HostConnectionStatus& status) {
    return {
        {"title", qt(status.title())},
        {"symbol", qt(status.systemImage())},
        {"color", qt(status.color().name())},
        {"spokenState", qt(status.spokenState())},
    };
}

} // namespace velmor
