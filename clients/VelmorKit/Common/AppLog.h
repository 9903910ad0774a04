#pragma once

#include "VelmorPlatform/Log.h"

/// The loggers of the client library and the application, one for each area.
namespace velmor::AppLog {

inline constexpr Logger app("app");
inline constexpr Logger pairing("pairing");
inline constexpr Logger terminal("terminal");
inline constexpr Logger transport("transport");
inline constexpr Logger approval("approval");
inline constexpr Logger push("push");

} // namespace velmor::AppLog
