#pragma once

#include <optional>
#include <string_view>
#include <vector>

/// The module grid of a pairing offer's QR code.
namespace velmor::MacPairQRMatrix {

struct Result {
    /// `modules[row][column]` is true for a dark module; row 0 is the top, column 0 the left. The
    /// quiet zone is not part of it.
    std::vector<std::vector<bool>> modules;
    /// Modules per side.
    int moduleCount = 0;
    /// The QR version, (moduleCount - 17) / 4.
    int version = 0;

    bool operator==(const Result&) const = default;
};

/// The grid of a standard QR code of the payload's UTF-8 bytes at `correctionLevel` ("L", "M", "Q"
/// or "H"). Nothing for an empty payload, an unknown level or a payload too long for any version.
std::optional<Result> build(std::string_view payload, std::string_view correctionLevel);

} // namespace velmor::MacPairQRMatrix
