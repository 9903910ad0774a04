#include "DuviduDesign/MaterialItems.h"

#include "DuviduDesign/Blur.h"
#include "DuviduDesign/ContinuousCorners.h"
#include "DuviduDesign/PaletteSingleton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>

namespace velmor {
namespace {

std::optional<bool> optionalBool(const QVariant& value) {
    return value.isValid() && !value.isNull() ? std::optional(value.toBool()) : std::nullopt;
}

QVariant variant(std::optional<bool> value) {
    return value ? QVariant(*value) : QVariant();
}

double scaleOf(const QQuickItem& item) {
    return item.window() ? item.window()->effectiveDevicePixelRatio() : 1;
}

QColor withOpacity(SemanticColor token, double opacity) {
    QColor color = toQColor(token.resolved());
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

MaterialSurface::MaterialSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    policy_ = resolve(settings_);
}

void MaterialSurface::resolveAgain() {
    policy_ = resolve(settings_);
    Q_EMIT changed();
    update();
}

void MaterialSurface::setRecipe(int recipe) {
    if (recipe < 0 || recipe >= static_cast<int>(allMaterialRecipes.size()))
        return;
    settings_.recipe = static_cast<VelmorMaterialRecipe>(recipe);
    resolveAgain();
}

QVariant MaterialSurface::radius() const {
    return settings_.radius ? QVariant(*settings_.radius) : QVariant();
}

void MaterialSurface::setRadius(const QVariant& radius) {
    settings_.radius =
        radius.isValid() && !radius.isNull() ? std::optional(radius.toDouble()) : std::nullopt;
    resolveAgain();
}

void MaterialSurface::setInteractive(bool on) {
    settings_.interactive = on;
    resolveAgain();
}

void MaterialSurface::setSystemReduceTransparency(bool on) {
    settings_.systemReduceTransparency = on;
    resolveAgain();
}

QVariant MaterialSurface::environmentReduceTransparencyOverride() const {
    return variant(settings_.environmentReduceTransparencyOverride);
}

void MaterialSurface::setEnvironmentReduceTransparencyOverride(const QVariant& value) {
    settings_.environmentReduceTransparencyOverride = optionalBool(value);
    resolveAgain();
}

QVariant MaterialSurface::reduceTransparencyOverride() const {
    return variant(settings_.reduceTransparencyOverride);
}

void MaterialSurface::setReduceTransparencyOverride(const QVariant& value) {
    settings_.reduceTransparencyOverride = optionalBool(value);
    resolveAgain();
}

QVariant MaterialSurface::nativeGlassSupportOverride() const {
    return variant(settings_.nativeGlassSupportOverride);
}

void MaterialSurface::setNativeGlassSupportOverride(const QVariant& value) {
    settings_.nativeGlassSupportOverride = optionalBool(value);
    resolveAgain();
}

void MaterialSurface::setIncreasedContrast(bool on) {
    if (on == increasedContrast_)
        return;
    increasedContrast_ = on;
    Q_EMIT changed();
    update();
}

void MaterialSurface::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = boundingRect();
    const VelmorMaterialBranch& branch = policy_.branch;
    const VelmorMaterialSpec recipe = spec(settings_.recipe);
    // Without the system's glass or blurred materials, a translucent surface is its tint.
    const QColor fill = branch.kind == VelmorMaterialBranch::opaque
                            ? toQColor(branch.fill.value_or(recipe.tint).resolved())
                            : withOpacity(recipe.tint, recipe.tintOpacity);
    painter->fillPath(continuousRoundedRect(bounds, policy_.cornerRadius), fill);

    const double pixel = devicePixel(scaleOf(*this));
    const auto strokeInside = [&](const QBrush& brush) {
        const double inset = pixel / 2;
        painter->strokePath(continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset),
                                                  std::max(0.0, policy_.cornerRadius - inset)),
                            QPen(brush, pixel, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    };
    if (branch.edge)
        strokeInside(toQColor(branch.edge->resolved(increasedContrast_)));
    if (const auto& stops = policy_.specularStops; !stops.empty()) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        for (std::size_t index = 0; index < stops.size(); ++index) {
            const double at = stops.size() == 1 ? 0 : double(index) / double(stops.size() - 1);
            gradient.setColorAt(at, QColor::fromRgbF(1, 1, 1, static_cast<float>(stops[index])));
        }
        strokeInside(gradient);
    }
}

MaterialShadow::MaterialShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
    connect(this, &MaterialShadow::changed, this, [this] { update(); });
}

double MaterialShadow::extent() const {
    return 2 * radius_ + std::abs(x_) + std::abs(y_);
}

void MaterialShadow::paint(QPainter* painter) {
    if (opacity_ <= 0 || width() <= 0 || height() <= 0)
        return;
    const double scale = scaleOf(*this);
    const double margin = extent();
    const QRectF surface = boundingRect().adjusted(margin, margin, -margin, -margin);
    QImage layer(QSize(static_cast<int>(std::ceil(width() * scale)),
                       static_cast<int>(std::ceil(height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter shadow(&layer);
        shadow.setRenderHint(QPainter::Antialiasing);
        shadow.scale(scale, scale);
        shadow.fillPath(continuousRoundedRect(surface.translated(x_, y_), cornerRadius_),
                        withOpacity(VelmorSemanticColor::ground, opacity_));
    }
    blur(layer, radius_ / 2 * scale);
    {
        // Only what lies outside the surface's own outline shows.
        QPainter cut(&layer);
        cut.setRenderHint(QPainter::Antialiasing);
        cut.scale(scale, scale);
        cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        cut.fillPath(continuousRoundedRect(surface, cornerRadius_), Qt::black);
    }
    layer.setDevicePixelRatio(scale);
    painter->drawImage(QPointF(), layer);
}

AmbientGlow::AmbientGlow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &AmbientGlow::changed, this, [this] { update(); });
}

std::vector<VelmorAmbientBlob> AmbientGlow::blobs() const {
    return ambientBlobs({attention_.x(), attention_.y()}, ambientGlow_, reduceTransparency_);
}

void AmbientGlow::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    for (const VelmorAmbientBlob& blob : blobs()) {
        // A disc blurred by a Gaussian: full inside, fading over the blur around its rim.
        const QPointF center(blob.placement.x * width(), blob.placement.y * height());
        const double sigma = blob.blur / 2;
        const double reach = blob.radius + 3 * sigma;
        QRadialGradient gradient(center, reach);
        constexpr int stops = 24;
        for (int stop = 0; stop <= stops; ++stop) {
            const double distance = reach * stop / stops;
            const double coverage =
                0.5 * std::erfc((distance - blob.radius) / (sigma * std::sqrt(2.0)));
            gradient.setColorAt(double(stop) / stops,
                                withOpacity(blob.color, blob.opacity * coverage));
        }
        painter->fillRect(QRectF(center - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)),
                          gradient);
    }
}

} // namespace velmor
