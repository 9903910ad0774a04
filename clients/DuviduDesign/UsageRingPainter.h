#pragma once

#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class QPainter;

namespace velmor {

/// Paints a usage ring centred in `frame`: the stroke lies on the frame's inscribed circle, half
/// of it outside. `highlightPhase`, when present, adds the travelling highlight at that phase.
/// The track takes its high-contrast colour when `increasedContrast` asks for it.
void paintUsageRing(QPainter& painter, const QRectF& frame, double strokeWidth,
                    std::optional<std::uint32_t> usedPermille, bool blocked,
                    std::optional<double> highlightPhase, bool increasedContrast = false);

/// One ring as a QML item, which `UsageRing` lays out. The item extends half the stroke beyond
/// the ring's frame on every side. While `running` and not `motionHeld`, it redraws at most 60
/// times a second; otherwise nothing ticks.
class UsageRingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double strokeWidth MEMBER strokeWidth_ NOTIFY changed)
    /// Below 0 when there is no reading or no headline window.
    Q_PROPERTY(int usedPermille MEMBER usedPermille_ NOTIFY changed)
    Q_PROPERTY(bool blocked MEMBER blocked_ NOTIFY changed)
    Q_PROPERTY(bool running MEMBER running_ NOTIFY changed)
    Q_PROPERTY(bool motionHeld MEMBER motionHeld_ NOTIFY changed)
    Q_PROPERTY(bool increasedContrast MEMBER increasedContrast_ NOTIFY changed)
    Q_PROPERTY(bool animating READ animating NOTIFY changed)

public:
    explicit UsageRingPainter(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    bool animating() const { return ticker_.isActive(); }

Q_SIGNALS:
    void changed();

private:
    void follow();

    double strokeWidth_ = 4;
    int usedPermille_ = -1;
    bool blocked_ = false;
    bool running_ = false;
    bool motionHeld_ = true;
    bool increasedContrast_ = false;
    QTimer ticker_;
};

} // namespace velmor
