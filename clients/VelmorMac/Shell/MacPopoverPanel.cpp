#include "VelmorMac/Shell/MacPopoverPanel.h"

#include "DuviduDesign/ContinuousCorners.h"
#include "DuviduDesign/VelmorSemanticColor.h"

#include <QPainter>
#include <QQuickWindow>

namespace velmor {
namespace {

/// The popover's own colour, drawn over the material.
const QColor& popoverColor() {
    static const QColor colour(30, 36, 31, 245);
    return colour;
}

QColor token(std::string_view name, double opacity = 1) {
    const auto& [red, green, blue, alpha] = VelmorSemanticColor::definition(name).value;
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha * opacity));
}

const QColor& edgeColor() {
    static const QColor colour = token("lineStrong");
    return colour;
}

/// Shadows are of the ground's colour.
const QColor& shadowColor() {
    static const QColor colour = token("ground", MacPopoverPanel::shadowOpacity);
    return colour;
}

/// Three box blurs in a row come close to a Gaussian one. Works on the alpha of a premultiplied
/// black image, copied out into a plane of its own so that each pass walks plain bytes.
void blurAlpha(QImage& image, int radius) {
    const int width = image.width();
    const int height = image.height();
    std::vector<uchar> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* pixels = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = pixels[x * 4 + 3];
    }
    std::vector<int> line(std::size_t(std::max(width, height)));
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? width : height;
        const int lines = horizontal ? height : width;
        const std::size_t step = horizontal ? 1 : std::size_t(width);
        for (int across = 0; across < lines; ++across) {
            uchar* first = alpha.data() + (horizontal ? std::size_t(across) * std::size_t(width)
                                                      : std::size_t(across));
            for (int along = 0; along < length; ++along)
                line[std::size_t(along)] = first[std::size_t(along) * step];
            int sum = 0;
            for (int along = -radius; along <= radius; ++along)
                sum += along >= 0 && along < length ? line[std::size_t(along)] : 0;
            for (int along = 0; along < length; ++along) {
                first[std::size_t(along) * step] = uchar(sum / (2 * radius + 1));
                const int leaving = along - radius;
                const int entering = along + radius + 1;
                sum -= leaving >= 0 ? line[std::size_t(leaving)] : 0;
                sum += entering < length ? line[std::size_t(entering)] : 0;
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y) {
        uchar* pixels = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            pixels[x * 4 + 3] = alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
}

} // namespace

MacPopoverPanel::MacPopoverPanel(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void MacPopoverPanel::setRadius(double radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    update();
    Q_EMIT radiusChanged();
}

void MacPopoverPanel::setMargin(double margin) {
    if (margin == margin_)
        return;
    margin_ = margin;
    update();
    Q_EMIT marginChanged();
}

void MacPopoverPanel::setBottomMargin(double margin) {
    if (margin == bottomMargin_)
        return;
    bottomMargin_ = margin;
    update();
    Q_EMIT marginChanged();
}

QRectF MacPopoverPanel::panel() const {
    return QRectF(margin_, margin_, width() - 2 * margin_, height() - margin_ - bottomMargin_);
}

const QImage& MacPopoverPanel::shadow(double scale) {
    if (shadowFor_ == size() && shadowRadiusFor_ == radius_)
        return shadow_;
    shadowFor_ = size();
    shadowRadiusFor_ = radius_;
    shadow_ = QImage((size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadow_.setDevicePixelRatio(scale);
    shadow_.fill(Qt::transparent);
    {
        QPainter painter(&shadow_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(panel().translated(0, shadowOffset), radius_),
                         shadowColor());
    }
    // A blur of three boxes of radius r spreads about as far as a Gaussian of deviation r.
    blurAlpha(shadow_, std::max(1, int(shadowRadius * scale / 3)));
    return shadow_;
}

void MacPopoverPanel::paint(QPainter* painter) {
    const QRectF panelRect = panel();
    if (panelRect.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = continuousRoundedRect(panelRect, radius_);
    if (margin_ > 0 || bottomMargin_ > 0) {
        // Only around the panel: beneath it, the shadow would show through the panel's colour.
        QPainterPath around;
        around.addRect(boundingRect());
        painter->save();
        painter->setClipPath(around.subtracted(outline));
        painter->drawImage(QPointF(0, 0), shadow(window() ? window()->devicePixelRatio() : 1));
        painter->restore();
    }

    painter->fillPath(outline, popoverColor());
    // The hairline lies inside the panel, so the edge isn't cut by the item's bounds.
    const QPainterPath edge =
        continuousRoundedRect(panelRect.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5);
    painter->strokePath(edge, QPen(edgeColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

} // namespace velmor
