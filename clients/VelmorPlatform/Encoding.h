#pragma once

#include "VelmorPlatform/Bytes.h"

#include <optional>
#include <string>

namespace velmor::Base64 {

/// The standard alphabet, with padding.
std::string encode(ByteSpan bytes);

/// Accepts exactly the texts that `encode` writes.
std::optional<Bytes> decode(std::string_view text);

} // namespace velmor::Base64

namespace velmor::Hex {

/// Two lower-case digits a byte.
std::string encode(ByteSpan bytes);

/// Accepts an even number of digits of either case.
std::optional<Bytes> decode(std::string_view text);

} // namespace velmor::Hex
