#pragma once

#include "VelmorKit/Mac/Local/MacMenuBarIconModel.h"

#include <QColor>
#include <QString>

#include <array>
#include <vector>

class QPainter;

namespace velmor {

/// The menu-bar icon: up to three concentric rings, one for each login shown in the menu bar,
/// each filled clockwise from twelve o'clock to its used share, and a dot at the top right while
/// the service needs setting up or has stopped. It draws in the dark palette whatever the menu
/// bar's, and is 18 by 18 points.
struct MacMenuBarIconView {
    using Ring = MacMenuBarIconModel::Ring;
    using Badge = MacMenuBarIconModel::Badge;

    /// Where one ring lies: its outer diameter and its offset from the icon's corner, in points,
    /// and its inner edge as a share of its outer radius.
    struct RingGeometry {
        double diameter;
        double offset;
        double innerRadius;

        bool operator==(const RingGeometry&) const = default;

        double lineWidth() const { return diameter * (1 - innerRadius) * 0.5; }
    };

    static constexpr double side = 18;
    static constexpr double dotSide = 6;
    /// Ring i lies at row i; rings after the third are not drawn. Every row is centred at (9, 9).
    static constexpr std::array<RingGeometry, 3> geometry{
        {{18, 0, 0.8}, {12, 3, 0.7}, {6, 6, 0.45}}};

    /// The tracks while the service is stopped.
    static const QColor& stoppedTrackFill();
    /// The arcs of readings too old to trust.
    static const QColor& staleArcColor();

    /// In the order of the logins shown in the menu bar.
    std::vector<Ring> rings;
    Badge badge = Badge::none;

    /// Paints the icon into the square of `side` points at the painter's origin.
    void paint(QPainter& painter) const;

    /// What assistive technologies say of the icon: "Velmor, 2 logins, needs setup". Every ring
    /// counts, drawn or not.
    QString accessibilityLabel() const;
};

} // namespace velmor
