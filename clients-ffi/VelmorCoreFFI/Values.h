#pragma once

// What the generated records and wrappers are built from.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

/// The `std::hash` of a record or a union. It covers the case and every field.
template <class T>
struct ValueHash {
    std::size_t operator()(const T& value) const noexcept;
};

/// Selects the constructor of a wrapper that owns no core object.
struct NoHandle {};

} // namespace velmor
