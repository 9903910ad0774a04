#pragma once

#include "VelmorKit/Common/HostConnectionStatus.h"

#include <QVariantMap>

namespace velmor {

/// What `HostConnectionIndicator` takes as `status`: title, symbol, color (a token name) and
/// spokenState.
QVariantMap toVariant(const HostConnectionStatus& status);

} // namespace velmor
