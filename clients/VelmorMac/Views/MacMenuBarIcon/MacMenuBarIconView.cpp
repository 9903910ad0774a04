#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarIconView.h"

#include "DuviduDesign/VelmorSemanticColor.h"
#include "VelmorMac/Views/MacLocalized.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace velmor {
namespace {

using Ring = MacMenuBarIconView::Ring;
using Badge = MacMenuBarIconView::Badge;
using RingGeometry = MacMenuBarIconView::RingGeometry;

constexpr std::uint32_t fullPermille = 1000;
/// Above this the arc turns from green to ember.
constexpr std::uint32_t greenUpToPermille = 499;

QColor token(std::string_view name) {
    const auto& value = VelmorSemanticColor::definition(name).value;
    return QColor::fromRgbF(float(value.red), float(value.green), float(value.blue),
                            float(value.alpha));
}

struct Arc {
    double fraction;
    QColor colour;
};

std::optional<Arc> arcOf(const Ring& ring) {
    if (!ring.usedPermille)
        return std::nullopt;
    if (ring.blocked)
        return Arc{1, ring.isStale ? MacMenuBarIconView::staleArcColor() : token("red")};
    const std::uint32_t used = *ring.usedPermille;
    const QColor colour = ring.isStale               ? MacMenuBarIconView::staleArcColor()
                          : used > greenUpToPermille ? token("ember")
                                                     : token("green");
    return Arc{double(std::min(used, fullPermille)) / fullPermille, colour};
}

/// One ring: the track stroked inside the ring's square, and over it the arc, on the same line.
void paintRing(QPainter& painter, const RingGeometry& shape, const QColor& track,
               const std::optional<Arc>& arc) {
    const double width = shape.lineWidth();
    const double inset = shape.offset + width / 2;
    const QRectF onLine(inset, inset, shape.diameter - width, shape.diameter - width);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(onLine);
    if (!arc || arc->fraction <= 0)
        return;
    painter.setPen(QPen(arc->colour, width, Qt::SolidLine, Qt::FlatCap));
    // Qt counts angles anticlockwise from three o'clock, in sixteenths of a degree.
    constexpr int twelveOClock = 90 * 16;
    constexpr int fullTurn = 360 * 16;
    painter.drawArc(onLine, twelveOClock, -int(std::lround(arc->fraction * fullTurn)));
}

} // namespace

const QColor& MacMenuBarIconView::stoppedTrackFill() {
    static const QColor colour(255, 255, 255, 31);
    return colour;
}

const QColor& MacMenuBarIconView::staleArcColor() {
    static const QColor colour = token("muted");
    return colour;
}

void MacMenuBarIconView::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool stopped = badge == Badge::duvidudStopped;
    const QColor track = stopped ? stoppedTrackFill() : token("lineStrong");
    for (std::size_t index = 0; index < geometry.size(); ++index) {
        const bool hasRing = index < rings.size();
        paintRing(painter, geometry[index], track,
                  hasRing && !stopped ? arcOf(rings[index]) : std::nullopt);
    }
    if (badge != Badge::none) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(stopped ? token("red") : token("ember"));
        painter.drawEllipse(QRectF(side - dotSide, 0, dotSide, dotSide));
    }
    painter.restore();
}

QString MacMenuBarIconView::accessibilityLabel() const {
    QStringList parts{QStringLiteral("Velmor")};
    const auto count = qsizetype(rings.size());
    if (count == 0)
        parts << localized("no logins");
    else
        parts << (count == 1 ? localized("%1 login") : localized("%1 logins")).arg(count);
    if (badge == Badge::needsSetup)
        parts << localized("needs setup");
    else if (badge == Badge::duvidudStopped)
        parts << localized("duvidud stopped");
    return parts.join(QStringLiteral(", "));
}

} // namespace velmor
