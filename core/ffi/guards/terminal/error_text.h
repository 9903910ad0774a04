#pragma once

#include "ffi/records.h"

#include <string_view>

namespace velmor::core::ffi {

std::string_view to_string(TerminalAttachmentError error);

} // namespace velmor::core::ffi
