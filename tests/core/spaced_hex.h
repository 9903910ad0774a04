#pragma once

#include "base/bytes.h"

#include <sstream>
#include <string>

namespace velmor::core {

/// The bytes of a text such as "08 01 92".
inline Bytes spaced_hex(const std::string& text) {
    Bytes bytes;
    std::istringstream stream(text);
    for (unsigned byte = 0; stream >> std::hex >> byte;)
        bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
}

} // namespace velmor::core
