#pragma once

#include <QImage>

#include <optional>
#include <string_view>

namespace velmor {

/// Draws a standard QR code of `message` into an 8-bit grey bitmap: one pixel a module, black for
/// a dark one and white for a light one, with a border of one light module on every side. The
/// encoder chooses the version and the mask. `correctionLevel` is "L", "M", "Q" or "H". Gives
/// nothing for an unknown level, or for a message that no QR code can hold.
std::optional<QImage> drawQRCode(std::string_view message, std::string_view correctionLevel);

} // namespace velmor
