#include "DuviduDesign/Blur.h"

#include <array>
#include <cmath>
#include <vector>

namespace velmor {
namespace {

constexpr int passes = 3;

/// The widths of three boxes whose succession is close to a Gaussian of `sigma`.
std::array<int, passes> boxWidths(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m =
        (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
        (-4 * lower - 4);
    std::array<int, passes> widths{};
    for (int pass = 0; pass < passes; ++pass)
        widths[pass] = pass < std::lround(m) ? lower : upper;
    return widths;
}

/// One box blur along a line of `count` pixels, `stride` words apart.
void boxLine(quint32* line, int count, int stride, int radius, std::vector<quint32>& copy) {
    copy.resize(count);
    for (int index = 0; index < count; ++index)
        copy[index] = line[index * stride];
    const int width = 2 * radius + 1;
    std::array<int, 4> sums{};
    const auto add = [&](int index, int sign) {
        if (index < 0 || index >= count)
            return;
        const quint32 pixel = copy[index];
        for (int channel = 0; channel < 4; ++channel)
            sums[channel] += sign * static_cast<int>((pixel >> (8 * channel)) & 0xff);
    };
    for (int index = -radius; index < radius; ++index)
        add(index, 1);
    for (int index = 0; index < count; ++index) {
        add(index + radius, 1);
        quint32 pixel = 0;
        for (int channel = 0; channel < 4; ++channel)
            pixel |= static_cast<quint32>((sums[channel] + width / 2) / width) << (8 * channel);
        line[index * stride] = pixel;
        add(index - radius, -1);
    }
}

} // namespace

void blur(QImage& image, double sigma) {
    if (sigma < 0.5 || image.isNull())
        return;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    std::vector<quint32> copy;
    for (const int box : boxWidths(sigma)) {
        const int radius = (box - 1) / 2;
        for (int y = 0; y < height; ++y)
            boxLine(pixels + y * stride, width, 1, radius, copy);
        for (int x = 0; x < width; ++x)
            boxLine(pixels + x, height, stride, radius, copy);
    }
}

} // namespace velmor
