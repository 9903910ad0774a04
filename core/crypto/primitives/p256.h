#pragma once

#include "crypto/secret.h"

/// ECDSA over P-256 with SHA-256, on plain big-endian bytes.
namespace velmor::core::crypto::p256 {

inline constexpr std::size_t scalar_size = 32;

using Scalar = std::span<const std::uint8_t, scalar_size>;
using CompressedPoint = ByteArray<1 + scalar_size>;
using UncompressedPoint = ByteArray<1 + 2 * scalar_size>;
/// r, then s.
using Signature = ByteArray<2 * scalar_size>;

/// Whether the number is above zero and below the group's order. Takes constant time.
bool is_valid_scalar(Scalar scalar);

CompressedPoint public_point(Scalar private_key);

/// Gives nothing unless the bytes name a point on the curve.
std::optional<UncompressedPoint> decompress(const CompressedPoint& point);

/// The nonce is that of RFC 6979, and s stays as it comes out, high or low.
Signature sign(Scalar private_key, ByteSpan message);

bool verify(const UncompressedPoint& public_key, ByteSpan message, const Signature& signature);

} // namespace velmor::core::crypto::p256
