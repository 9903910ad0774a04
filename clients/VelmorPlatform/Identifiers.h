#pragma once

#include <string_view>

namespace velmor::Identifiers {

/// The prefix of the bundle identifier, of launch agent labels and of the log's subsystem.
inline constexpr std::string_view reverseDNS = VELMOR_REVERSE_DNS;

inline constexpr std::string_view webDomain = VELMOR_WEB_DOMAIN;

} // namespace velmor::Identifiers
