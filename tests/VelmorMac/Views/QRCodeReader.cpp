#include "QRCodeReader.h"

#include <zbar.h>

#include <algorithm>
#include <memory>

namespace velmor::testing {
namespace {

/// The scanner wants grey rows without padding.
std::vector<unsigned char> greyPixels(const QImage& grey) {
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<std::size_t>(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        pixels.insert(pixels.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    return pixels;
}

std::vector<std::string> scan(const std::vector<unsigned char>& pixels, QSize size) {
    const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>
        scanner(zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The bytes as encoded, without a guess at their character set.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), size.width(), size.height());
    zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    zbar::zbar_scan_image(scanner.get(), image.get());

    std::vector<std::string> texts;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol))
        texts.emplace_back(zbar::zbar_symbol_get_data(symbol),
                           zbar::zbar_symbol_get_data_length(symbol));
    return texts;
}

/// A picture with each pixel made black or white: dark below `share` of the way from its darkest
/// to its lightest pixel.
std::vector<unsigned char> binarised(const QImage& grey, double share) {
    std::vector<unsigned char> pixels = greyPixels(grey);
    const auto [darkest, lightest] = std::ranges::minmax(pixels);
    const double threshold = darkest + share * (lightest - darkest);
    for (unsigned char& pixel : pixels)
        pixel = pixel < threshold ? 0 : 255;
    return pixels;
}

} // namespace

std::vector<std::string> readQRCodes(const QImage& picture) {
    // The code's rounded dots lie a fraction of a module apart, and their soft gaps break the dark
    // runs that the scanner measures. A camera's reader adapts to that; this one tries what a
    // reader would: dark up to well into the light, at the picture's size and at twice it.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage doubled =
        grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QImage* image : {&grey, &doubled})
        for (const double share : {0.8, 0.9})
            if (std::vector<std::string> texts = scan(binarised(*image, share), image->size());
                !texts.empty())
                return texts;
    return scan(greyPixels(grey), grey.size());
}

} // namespace velmor::testing
