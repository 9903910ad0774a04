#pragma once

#include "VelmorKit/Common/HomeRelative.h"

#include <cstdint>
#include <string>
#include <string_view>

/// Texts about a host's inbox, the folder that files uploaded from a phone land in, and about byte
/// counts. `VelmorInbox::home` lives beside `homeRelative`. Safe on any thread.
namespace velmor::VelmorInbox {

/// The inbox folder, relative to the host user's home folder.
inline constexpr std::string_view directory = ".velmor/inbox";

/// The destination folder for an inbox root: the root without trailing separators and then one
/// "/"; empty when the root names no folder ("" or only separators).
std::string path(std::string_view inboxRoot);

/// A byte count for display, without the locale: "0 bytes" for negative counts, "1 byte",
/// "1023 bytes", then one decimal and the largest unit of 1024 that keeps it below 1024.0, up to
/// "TB": 1280 is "1.2 KB", 1048575 is "1.0 MB".
std::string size(std::int64_t bytes);

} // namespace velmor::VelmorInbox
