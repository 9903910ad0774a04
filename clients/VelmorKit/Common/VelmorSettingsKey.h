#pragma once

#include <string_view>

/// The user-defaults keys of the phone client's settings. They are stored data: never change one.
namespace velmor::VelmorSettingsKey {

inline constexpr std::string_view ambientGlow = "settings.ambientGlow";
inline constexpr std::string_view reduceTransparency = "settings.reduceTransparency";
inline constexpr std::string_view connectionDirectOnly = "settings.connectionDirectOnly";
inline constexpr std::string_view inboxPinnedRows = "inbox.pinnedRows";
inline constexpr std::string_view usageHiddenQuickLookLogins = "usage.hiddenQuickLookLogins";

} // namespace velmor::VelmorSettingsKey
