#pragma once

#include "VelmorPlatform/Bytes.h"

#include <string>

namespace velmor {

/// Bytes from the system's secure random source.
Bytes randomBytes(std::size_t count);

/// A random UUID in its 36-character, lower-case form.
std::string randomUUID();

} // namespace velmor
