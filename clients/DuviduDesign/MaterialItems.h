#pragma once

#include "DuviduDesign/VelmorMaterial.h"

#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The settings that decide every material and glow: the system's reduce-transparency setting,
/// and an override of it that nothing in the Mac application sets.
class MaterialEnvironmentSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorMaterialEnvironment)
    QML_SINGLETON
    Q_PROPERTY(bool reduceTransparency MEMBER reduceTransparency_ NOTIFY changed)
    /// Undefined, or a Boolean that replaces `reduceTransparency`.
    Q_PROPERTY(
        QVariant reduceTransparencyOverride MEMBER reduceTransparencyOverride_ NOTIFY changed)

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();

private:
    bool reduceTransparency_ = false;
    QVariant reduceTransparencyOverride_;
};

/// The recipes in QML: `VelmorMaterialRecipe.glassCard`.
class MaterialRecipeSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorMaterialRecipe)
    QML_SINGLETON
    Q_PROPERTY(int glassCard READ glassCard CONSTANT)
    Q_PROPERTY(int glassIsland READ glassIsland CONSTANT)
    Q_PROPERTY(int solid READ solid CONSTANT)
    Q_PROPERTY(int code READ code CONSTANT)
    Q_PROPERTY(int codeCard READ codeCard CONSTANT)

public:
    using QObject::QObject;

    static int glassCard() { return static_cast<int>(VelmorMaterialRecipe::glassCard); }
    static int glassIsland() { return static_cast<int>(VelmorMaterialRecipe::glassIsland); }
    static int solid() { return static_cast<int>(VelmorMaterialRecipe::solid); }
    static int code() { return static_cast<int>(VelmorMaterialRecipe::code); }
    static int codeCard() { return static_cast<int>(VelmorMaterialRecipe::codeCard); }
};

/// The surface of a material: its fill, its border and its specular edge. `VelmorMaterial` puts it
/// together with its shadow.
class MaterialSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int recipe READ recipe WRITE setRecipe NOTIFY changed)
    /// Undefined for the recipe's own radius.
    Q_PROPERTY(QVariant radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY changed)
    Q_PROPERTY(bool systemReduceTransparency READ systemReduceTransparency WRITE
                   setSystemReduceTransparency NOTIFY changed)
    Q_PROPERTY(
        QVariant environmentReduceTransparencyOverride READ environmentReduceTransparencyOverride
            WRITE setEnvironmentReduceTransparencyOverride NOTIFY changed)
    Q_PROPERTY(QVariant reduceTransparencyOverride READ reduceTransparencyOverride WRITE
                   setReduceTransparencyOverride NOTIFY changed)
    Q_PROPERTY(QVariant nativeGlassSupportOverride READ nativeGlassSupportOverride WRITE
                   setNativeGlassSupportOverride NOTIFY changed)
    /// Draws the border in its high-contrast colour.
    Q_PROPERTY(
        bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(bool opaque READ opaque NOTIFY changed)
    Q_PROPERTY(bool hasShadow READ hasShadow NOTIFY changed)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY changed)
    Q_PROPERTY(double shadowX READ shadowX NOTIFY changed)
    Q_PROPERTY(double shadowY READ shadowY NOTIFY changed)
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY changed)

public:
    explicit MaterialSurface(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    const VelmorMaterialPolicy& policy() const { return policy_; }

    int recipe() const { return static_cast<int>(settings_.recipe); }
    void setRecipe(int recipe);
    QVariant radius() const;
    void setRadius(const QVariant& radius);
    bool interactive() const { return settings_.interactive; }
    void setInteractive(bool on);
    bool systemReduceTransparency() const { return settings_.systemReduceTransparency; }
    void setSystemReduceTransparency(bool on);
    QVariant environmentReduceTransparencyOverride() const;
    void setEnvironmentReduceTransparencyOverride(const QVariant& value);
    QVariant reduceTransparencyOverride() const;
    void setReduceTransparencyOverride(const QVariant& value);
    QVariant nativeGlassSupportOverride() const;
    void setNativeGlassSupportOverride(const QVariant& value);
    bool increasedContrast() const { return increasedContrast_; }
    void setIncreasedContrast(bool on);

    double cornerRadius() const { return policy_.cornerRadius; }
    bool opaque() const { return policy_.branch.kind == VelmorMaterialBranch::opaque; }
    bool hasShadow() const { return policy_.shadow.has_value(); }
    double shadowOpacity() const { return policy_.shadow ? policy_.shadow->opacity : 0; }
    double shadowX() const { return policy_.shadow ? policy_.shadow->x : 0; }
    double shadowY() const { return policy_.shadow ? policy_.shadow->y : 0; }
    double shadowRadius() const { return policy_.shadow ? policy_.shadow->radius : 0; }

Q_SIGNALS:
    void changed();

private:
    void resolveAgain();

    VelmorMaterialSettings settings_{VelmorMaterialRecipe::glassCard};
    VelmorMaterialPolicy policy_;
    bool increasedContrast_ = false;
};

/// A surface's drop shadow, blurred and visible only outside the surface's outline, so that a
/// translucent surface never shows it through itself. It lies `extent` beyond the surface on
/// every side.
class MaterialShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY changed)
    Q_PROPERTY(double shadowOpacity MEMBER opacity_ NOTIFY changed)
    Q_PROPERTY(double shadowX MEMBER x_ NOTIFY changed)
    Q_PROPERTY(double shadowY MEMBER y_ NOTIFY changed)
    Q_PROPERTY(double shadowRadius MEMBER radius_ NOTIFY changed)
    Q_PROPERTY(double extent READ extent NOTIFY changed)

public:
    explicit MaterialShadow(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    double extent() const;

Q_SIGNALS:
    void changed();

private:
    double cornerRadius_ = 0;
    double opacity_ = 0;
    double x_ = 0;
    double y_ = 0;
    double radius_ = 0;
};

/// Three large blurred discs of colour behind a screen, placed as fractions of its size.
class AmbientGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF attention MEMBER attention_ NOTIFY changed)
    Q_PROPERTY(bool ambientGlow MEMBER ambientGlow_ NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency MEMBER reduceTransparency_ NOTIFY changed)
    Q_PROPERTY(int blobCount READ blobCount NOTIFY changed)

public:
    explicit AmbientGlow(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    std::vector<VelmorAmbientBlob> blobs() const;
    int blobCount() const { return static_cast<int>(blobs().size()); }

Q_SIGNALS:
    void changed();

private:
    QPointF attention_{topCenter.x, topCenter.y};
    bool ambientGlow_ = true;
    bool reduceTransparency_ = false;
};

} // namespace velmor
