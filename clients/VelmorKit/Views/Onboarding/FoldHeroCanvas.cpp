#include "VelmorKit/Views/Onboarding/FoldHeroCanvas.h"

#include "DuviduDesign/TypeSingleton.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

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
    // Glyphs are looked up one character at a time, never shaped: the monospaced design joins
    // runs such as "==" or "+++" into ligatures, which would no longer read as cells.
    const QRawFont raw = QRawFont::fromFont(font);
    const double ascent = raw.ascent();
    // Every glyph of the design has one advance, the column pitch.
    const double advance =
        raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("@"))).value(0).x();
    painter->save();
    painter->scale(size / layoutSize, size / layoutSize);
    // The final mark is kept; only a frame of the assembly computes glyphs.
    std::vector<FoldMark::Layer> assembling;
    const auto& frame = elapsed_ >= FoldMark::assemblyDuration
                            ? FoldMark::layers()
                            : (assembling = FoldMark::frame(elapsed_));
    QList<QPointF> positions;
    for (const auto& layer : frame) {
        painter->setPen(colorOf(layer.tone));
        for (std::size_t r = 0; r < layer.rows.size(); ++r) {
            const auto& row = layer.rows[r];
            if (isBlank(row))
                continue;
            const auto text = QString::fromLatin1(row.data(), qsizetype(row.size()));
            positions.resize(text.size());
            for (qsizetype c = 0; c < text.size(); ++c)
                positions[c] = QPointF(double(c) * advance, 0);
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(raw.glyphIndexesForString(text));
            run.setPositions(positions);
            painter->drawGlyphRun(QPointF(0, double(r) * layoutSize + ascent), run);
        }
    }
    painter->restore();
}

} // namespace velmor
