#pragma once

#include "DuviduDesign/VelmorMetrics.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// Spacing steps in QML: `VelmorSpacing.compact`.
class SpacingSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorSpacing)
    QML_SINGLETON
    Q_PROPERTY(double hair READ hair CONSTANT)
    Q_PROPERTY(double micro READ micro CONSTANT)
    Q_PROPERTY(double snug READ snug CONSTANT)
    Q_PROPERTY(double compact READ compact CONSTANT)
    Q_PROPERTY(double rowInset READ rowInset CONSTANT)
    Q_PROPERTY(double standard READ standard CONSTANT)
    Q_PROPERTY(double card READ card CONSTANT)
    Q_PROPERTY(double screen READ screen CONSTANT)
    Q_PROPERTY(double section READ section CONSTANT)

public:
    using QObject::QObject;

    static double hair() { return VelmorSpacing::hair; }
    static double micro() { return VelmorSpacing::micro; }
    static double snug() { return VelmorSpacing::snug; }
    static double compact() { return VelmorSpacing::compact; }
    static double rowInset() { return VelmorSpacing::rowInset; }
    static double standard() { return VelmorSpacing::standard; }
    static double card() { return VelmorSpacing::card; }
    static double screen() { return VelmorSpacing::screen; }
    static double section() { return VelmorSpacing::section; }
};

/// Shape sizes and corner radii in QML, the hit target and the press feedback.
class ShapeSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorShape)
    QML_SINGLETON
    Q_PROPERTY(double pill40 READ pill40 CONSTANT)
    Q_PROPERTY(double pill44 READ pill44 CONSTANT)
    Q_PROPERTY(double pill48 READ pill48 CONSTANT)
    Q_PROPERTY(double pill56 READ pill56 CONSTANT)
    Q_PROPERTY(double pill60 READ pill60 CONSTANT)
    Q_PROPERTY(double badge READ badge CONSTANT)
    Q_PROPERTY(double chip READ chip CONSTANT)
    Q_PROPERTY(double sectionCount READ sectionCount CONSTANT)
    Q_PROPERTY(double card READ card CONSTANT)
    Q_PROPERTY(double nested READ nested CONSTANT)
    Q_PROPERTY(double nestedLarge READ nestedLarge CONSTANT)
    Q_PROPERTY(double sheetTop READ sheetTop CONSTANT)
    Q_PROPERTY(double glyph READ glyph CONSTANT)
    Q_PROPERTY(double dot READ dot CONSTANT)
    Q_PROPERTY(double voicePill READ voicePill CONSTANT)
    Q_PROPERTY(double capsule READ capsule CONSTANT)
    Q_PROPERTY(double minimumTarget READ minimumTarget CONSTANT)
    Q_PROPERTY(double pressedScale READ pressedScale CONSTANT)
    Q_PROPERTY(double pressedOpacity READ pressedOpacity CONSTANT)
    Q_PROPERTY(int pressMilliseconds READ pressMilliseconds CONSTANT)

public:
    using QObject::QObject;

    static double pill40() { return VelmorShape::pill40; }
    static double pill44() { return VelmorShape::pill44; }
    static double pill48() { return VelmorShape::pill48; }
    static double pill56() { return VelmorShape::pill56; }
    static double pill60() { return VelmorShape::pill60; }
    static double badge() { return VelmorShape::badge; }
    static double chip() { return VelmorShape::chip; }
    static double sectionCount() { return VelmorShape::sectionCount; }
    static double card() { return VelmorShape::card; }
    static double nested() { return VelmorShape::nested; }
    static double nestedLarge() { return VelmorShape::nestedLarge; }
    static double sheetTop() { return VelmorShape::sheetTop; }
    static double glyph() { return VelmorShape::glyph; }
    static double dot() { return VelmorShape::dot; }
    static double voicePill() { return VelmorShape::voicePill; }
    static double capsule() { return VelmorShape::capsule; }
    static double minimumTarget() { return VelmorTarget::minimum; }
    static double pressedScale() { return VelmorPress::pressedScale; }
    static double pressedOpacity() { return VelmorPress::pressedOpacity; }
    static int pressMilliseconds() { return static_cast<int>(VelmorPress::responseSeconds * 1000); }

    /// The outset on each side that brings a control of this size up to the minimum target.
    Q_INVOKABLE static double grow(double size) { return VelmorTarget::grow(size); }
    Q_INVOKABLE static double target(double size) { return VelmorTarget::target(size); }
};

} // namespace velmor
