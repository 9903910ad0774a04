#include "DuviduDesign/UsageRingPainter.h"

#include "DuviduDesign/PaletteSingleton.h"
#include "DuviduDesign/UsageRingGeometry.h"

#include <QDateTime>
#include <QPainter>

namespace velmor {
namespace {

using namespace UsageRingGeometry;

// Rounded up, so that the highlight redraws at most 60 times a second.
constexpr int frameMilliseconds = (1000 + 59) / 60;
// QPainter's arcs count sixteenths of a degree, counter-clockwise from three o'clock.
constexpr int fullCircle = 360 * 16;
constexpr int twelveOClock = 90 * 16;

void strokeArc(QPainter& painter, const QRectF& circle, double startTurns, double sweepTurns,
               const QPen& pen) {
    painter.setPen(pen);
    painter.drawArc(circle, static_cast<int>(std::lround(twelveOClock - startTurns * fullCircle)),
                    -static_cast<int>(std::lround(sweepTurns * fullCircle)));
}

} // namespace

void paintUsageRing(QPainter& painter, const QRectF& frame, double strokeWidth,
                    std::optional<std::uint32_t> usedPermille, bool blocked,
                    std::optional<double> highlightPhase, bool increasedContrast) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double side = std::min(frame.width(), frame.height());
    const QRectF circle(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));

    painter.setPen(QPen(toQColor(VelmorSemanticColor::line.resolved(increasedContrast)),
                        strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawEllipse(circle);

    const auto used = arc(usedPermille, blocked);
    if (!used)
        return;
    const QColor band = toQColor(used->color.resolved());
    const auto roundPen = [strokeWidth](const QColor& color) {
        return QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    };
    if (used->fraction > 0)
        strokeArc(painter, circle, 0, used->fraction, roundPen(band));
    if (highlightPhase) {
        const double sweep = highlightSweepDegrees / 360;
        QColor shine = toQColor(VelmorSemanticColor::text.resolved());
        shine.setAlphaF(static_cast<float>(highlightShineOpacity));
        strokeArc(painter, circle, *highlightPhase, sweep, roundPen(band));
        strokeArc(painter, circle, *highlightPhase, sweep, roundPen(shine));
    }
}

UsageRingPainter::UsageRingPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    ticker_.setInterval(frameMilliseconds);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { update(); });
    connect(this, &UsageRingPainter::changed, this, &UsageRingPainter::follow);
}

void UsageRingPainter::follow() {
    // Only a ring that shows a share has a highlight to move.
    const bool moves = usedPermille_ >= 0 && drawsTravellingHighlight(running_, motionHeld_);
    if (moves != ticker_.isActive()) {
        if (moves)
            ticker_.start();
        else
            ticker_.stop();
        Q_EMIT changed();
    }
    update();
}

void UsageRingPainter::paint(QPainter* painter) {
    const QRectF frame = boundingRect().adjusted(strokeWidth_ / 2, strokeWidth_ / 2,
                                                 -strokeWidth_ / 2, -strokeWidth_ / 2);
    const auto used = usedPermille_ >= 0 ? std::optional(static_cast<std::uint32_t>(usedPermille_))
                                         : std::nullopt;
    std::optional<double> phase;
    if (drawsTravellingHighlight(running_, motionHeld_))
        phase = highlightPhase(QDateTime::currentMSecsSinceEpoch() / 1000.0);
    paintUsageRing(*painter, frame, strokeWidth_, used, blocked_, phase, increasedContrast_);
}

} // namespace velmor
