#pragma once

#include "VelmorPlatform/Time.h"

#include <functional>

namespace velmor::testing {

/// Runs Qt's event loop until the condition holds. The limit only ends a test that has failed.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, Duration limit = 60s);

} // namespace velmor::testing
