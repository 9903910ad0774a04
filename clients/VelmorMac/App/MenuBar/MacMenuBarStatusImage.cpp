#include "VelmorMac/App/MenuBar/MacMenuBarStatusImage.h"

#include "DuviduDesign/VelmorSemanticColor.h"

#include <QPainter>
#include <fmt/core.h>

#include <array>

namespace velmor::MacMenuBarStatusImage {
namespace {

using MacMenuBarIconModel::Badge;
using MacMenuBarIconModel::Ring;

/// A ring's outer diameter and its offset from the icon's corner, in points, and its inner edge as
/// a share of its outer radius. All three rings share the icon's centre.
struct RingGeometry {
    double diameter;
    double offset;
    double innerRadius;

    double lineWidth() const { return diameter * (1 - innerRadius) * 0.5; }
};

constexpr std::array<RingGeometry, 3> geometry{{{18, 0, 0.8}, {12, 3, 0.7}, {6, 6, 0.45}}};
constexpr double dotDiameter = 6;
constexpr int highestPermille = 1000;
constexpr std::uint32_t greenUpTo = 499;

QColor token(std::string_view name) {
    const auto& [red, green, blue, alpha] = VelmorSemanticColor::definition(name).value;
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

/// The tracks while the service is stopped.
const QColor& stoppedTrackFill() {
    static const QColor colour(255, 255, 255, 31);
    return colour;
}

/// The arcs of readings too old to trust.
const QColor& staleArcColor() {
    static const QColor colour = token("muted");
    return colour;
}

struct Arc {
    double fraction;
    QColor colour;
};

std::optional<Arc> arcOf(const Ring& ring) {
    if (!ring.usedPermille)
        return std::nullopt;
    if (ring.blocked)
        return Arc{1, ring.isStale ? staleArcColor() : token("red")};
    const std::uint32_t used = std::min<std::uint32_t>(*ring.usedPermille, highestPermille);
    const QColor colour = ring.isStale                     ? staleArcColor()
                          : *ring.usedPermille > greenUpTo ? token("ember")
                                                           : token("green");
    return Arc{double(used) / highestPermille, colour};
}

void drawRing(QPainter& painter, const RingGeometry& shape, const Ring* ring, Badge badge) {
    const double width = shape.lineWidth();
    const double inset = shape.offset + width / 2;
    const QRectF onTrack(inset, inset, shape.diameter - width, shape.diameter - width);
    const bool isStopped = badge == Badge::duvidudStopped;

    painter.setPen(QPen(isStopped ? stoppedTrackFill() : token("lineStrong"), width));
    painter.drawEllipse(onTrack);
    const auto arc = ring && !isStopped ? arcOf(*ring) : std::nullopt;
    if (!arc)
        return;
    painter.setPen(QPen(arc->colour, width, Qt::SolidLine, Qt::FlatCap));
    // From twelve o'clock, clockwise, in sixteenths of a degree.
    constexpr int twelveOClock = 90 * 16;
    painter.drawArc(onTrack, twelveOClock, -int(std::lround(arc->fraction * 360 * 16)));
}

} // namespace

QImage render(const std::vector<Ring>& rings, Badge badge, double scale) {
    const int pixels = int(std::lround(side * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t index = 0; index < geometry.size(); ++index)
        drawRing(painter, geometry[index], index < rings.size() ? &rings[index] : nullptr, badge);

    if (badge != Badge::none) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(token(badge == Badge::needsSetup ? "ember" : "red"));
        painter.drawEllipse(QRectF(side - dotDiameter, 0, dotDiameter, dotDiameter));
    }
    return image;
}

std::string accessibilityLabel(std::size_t ringCount, Badge badge) {
    std::string label = "Velmor, ";
    label += ringCount == 0 ? std::string("no logins")
                            : fmt::format("{} login{}", ringCount, ringCount == 1 ? "" : "s");
    if (badge == Badge::needsSetup)
        label += ", needs setup";
    else if (badge == Badge::duvidudStopped)
        label += ", duvidud stopped";
    return label;
}

} // namespace velmor::MacMenuBarStatusImage
