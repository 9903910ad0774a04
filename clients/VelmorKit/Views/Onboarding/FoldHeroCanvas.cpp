#include "VelmorKit/Views/Onboarding/FoldHeroCanvas.h"

#include "DuviduDesign/TypeSingleton.h"

#include <QPainter>

#include <algorithm>

namespace velmor {
namespace {

/// A column's width against the font size: the advance of the monospaced design.
constexpr double columnWidthPerSize = 0.6;
/// The size at which the glyphs are laid out; the painter scales them to the size wanted, which
/// is seldom a whole number of pixels.
constexpr int layoutSize = 100;

bool isBlank(const std::string& row) {
    return std::ranges::all_of(row, [](char glyph) { return glyph == ' '; });
}

} // namespace

FoldHeroCanvas::FoldHeroCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

double FoldHeroCanvas::aspectRatio() {
    static const double ratio = FoldMark::columns() * columnWidthPerSize / FoldMark::rows();
    return ratio;
}

void FoldHeroCanvas::setElapsed(double elapsed) {
    // Every settled frame is the same final mark.
    const auto shown = [](double e) { return std::min(e, FoldMark::assemblyDuration); };
    if (shown(elapsed) == shown(elapsed_))
        return;
    elapsed_ = elapsed;
    Q_EMIT elapsedChanged();
    update();
}

void FoldHeroCanvas::setColor(QColor& slot, const QColor& color) {
    if (slot == color)
        return;
    slot = color;
    Q_EMIT colorsChanged();
    update();
}

const QColor& FoldHeroCanvas::colorOf(FoldMark::Tone tone) const {
    switch (tone) {
    case FoldMark::Tone::sage:
        return sageColor_;
    case FoldMark::Tone::bone:
        return boneColor_;
    case FoldMark::Tone::ember:
        return emberColor_;
    }
    std::unreachable();
}

void FoldHeroCanvas::paint(QPainter* painter) {
    const double size = width() / FoldMark::columns() / columnWidthPerSize;
    if (!(size > 0))
        return;
    QFont font = toQFont(VelmorType::mono);
    font.setPixelSize(layoutSize);
    font.setKerning(false);
    painter->save();
    painter->scale(size / layoutSize, size / layoutSize);
    painter->setFont(font);
    const double ascent = QFontMetricsF(font).ascent();
    // The final mark is kept; only a frame of the assembly computes glyphs.
    std::vector<FoldMark::Layer> assembling;
    const auto& frame = elapsed_ >= FoldMark::assemblyDuration
                            ? FoldMark::layers()
                            : (assembling = FoldMark::frame(elapsed_));
    for (const auto& layer : frame) {
        painter->setPen(colorOf(layer.tone));
        for (std::size_t r = 0; r < layer.rows.size(); ++r) {
            const auto& row = layer.rows[r];
            if (isBlank(row))
                continue;
            painter->drawText(QPointF(0, double(r) * layoutSize + ascent),
                              QString::fromLatin1(row.data(), qsizetype(row.size())));
        }
    }
    painter->restore();
}

} // namespace velmor
