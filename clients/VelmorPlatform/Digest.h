#pragma once

#include "VelmorPlatform/Bytes.h"

namespace velmor {

/// The 32 bytes of the SHA-256 digest.
Bytes sha256(ByteSpan bytes);

} // namespace velmor
