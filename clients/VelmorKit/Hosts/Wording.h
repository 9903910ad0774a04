#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

/// The small grammar that the host screens' texts share.
namespace velmor::HostsWording {

/// "1 session", "0 sessions": the plural unless the count is exactly 1.
std::string counted(std::int64_t count, std::string_view noun);

/// The parts that aren't empty, joined by the separator. The parts are the hosts' texts, so each
/// is isolated (`Text::isolated`): two right-to-left ones keep their sides of the separator.
std::string joinedNonEmpty(std::initializer_list<std::string_view> parts,
                           std::string_view separator);

} // namespace velmor::HostsWording
