#include "VelmorMac/Views/MacPairView/MacQRCodeImage.h"

#include <qrencode.h>

#include <array>
#include <memory>

namespace velmor {
namespace {

struct Level {
    std::string_view name;
    QRecLevel level;
};

constexpr std::array levels{Level{"L", QR_ECLEVEL_L}, Level{"M", QR_ECLEVEL_M},
                            Level{"Q", QR_ECLEVEL_Q}, Level{"H", QR_ECLEVEL_H}};

constexpr uchar dark = 0;
constexpr uchar light = 255;
/// The encoder's module byte has its lowest bit set for a dark module.
constexpr uchar darkBit = 1;
/// The smallest version that fits, chosen by the encoder.
constexpr int anyVersion = 0;

} // namespace

std::optional<QImage> drawQRCode(std::string_view message, std::string_view correctionLevel) {
    const auto level = std::ranges::find(levels, correctionLevel, &Level::name);
    if (level == levels.end() || message.size() > INT_MAX)
        return std::nullopt;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(message.size()),
                          reinterpret_cast<const unsigned char*>(message.data()), anyVersion,
                          level->level),
        QRcode_free);
    if (!code)
        return std::nullopt;

    const int modules = code->width;
    QImage bitmap(modules + 2, modules + 2, QImage::Format_Grayscale8);
    bitmap.fill(light);
    for (int row = 0; row < modules; ++row) {
        uchar* line = bitmap.scanLine(row + 1);
        for (int column = 0; column < modules; ++column)
            if (code->data[row * modules + column] & darkBit)
                line[column + 1] = dark;
    }
    return bitmap;
}

} // namespace velmor
