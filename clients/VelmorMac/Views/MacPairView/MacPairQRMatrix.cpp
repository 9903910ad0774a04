#include "VelmorMac/Views/MacPairView/MacPairQRMatrix.h"

#include "VelmorMac/Views/MacPairView/MacQRCodeImage.h"

namespace velmor::MacPairQRMatrix {
namespace {

/// A grey byte below this is dark: its top bit is clear.
constexpr int darkBelow = 128;
/// The bitmap has one module of border on each side.
constexpr int border = 1;

} // namespace

std::optional<Result> build(std::string_view payload, std::string_view correctionLevel) {
    if (payload.empty())
        return std::nullopt;
    const std::optional<QImage> bitmap = drawQRCode(payload, correctionLevel);
    if (!bitmap || bitmap->format() != QImage::Format_Grayscale8)
        return std::nullopt;
    const int width = bitmap->width();
    if (width <= 2 * border || bitmap->height() != width)
        return std::nullopt;

    // Rows may be padded, so each is found by the bitmap's own stride.
    const uchar* bytes = bitmap->constBits();
    const qsizetype bytesPerRow = bitmap->bytesPerLine();
    const int count = width - 2 * border;
    Result result{std::vector(count, std::vector<bool>(count, false)), count, (width - 19) / 4};
    for (int y = 0; y < count; ++y)
        for (int x = 0; x < count; ++x)
            result.modules[y][x] = bytes[(y + border) * bytesPerRow + x + border] < darkBelow;
    return result;
}

} // namespace velmor::MacPairQRMatrix
