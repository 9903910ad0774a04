#pragma once

// Qt first: the meta-object compiler reads the standard headers correctly only after Qt's own.
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "VelmorKit/Onboarding/FoldMark.h"

namespace velmor {

/// Paints one frame of the hero's mark: each layer in its tone, each row that holds a glyph as
/// one run of monospaced text. The font's size is the width over the grid's columns over 0.6, so
/// the rows fill the item exactly; the row pitch is the font size. Main thread only.
class FoldHeroCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// Seconds into the assembly; from 3.2 on, the final mark.
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QColor sageColor MEMBER sageColor_ WRITE setSageColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor boneColor MEMBER boneColor_ WRITE setBoneColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor emberColor MEMBER emberColor_ WRITE setEmberColor NOTIFY colorsChanged)
    /// Width over height of the grid: its columns at 0.6 of a row's height each.
    Q_PROPERTY(double aspectRatio READ aspectRatio CONSTANT)
    /// The widest the mark is ever drawn, in points.
    Q_PROPERTY(double boardWidth READ boardWidth CONSTANT)

public:
    explicit FoldHeroCanvas(QQuickItem* parent = nullptr);

    static double aspectRatio();
    static constexpr double boardWidth() { return 238; }

    double elapsed() const { return elapsed_; }
    void setElapsed(double elapsed);
    void setSageColor(const QColor& color) { setColor(sageColor_, color); }
    void setBoneColor(const QColor& color) { setColor(boneColor_, color); }
    void setEmberColor(const QColor& color) { setColor(emberColor_, color); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void elapsedChanged();
    void colorsChanged();

private:
    void setColor(QColor& slot, const QColor& color);
    const QColor& colorOf(FoldMark::Tone tone) const;

    double elapsed_ = 0;
    QColor sageColor_;
    QColor boneColor_;
    QColor emberColor_;
};

} // namespace velmor
