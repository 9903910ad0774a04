#pragma once

#include <QRectF>
#include <QSGRenderNode>

class QPainter;
class QQuickWindow;

namespace velmor {

/// A node that the software scene graph's painter draws straight into the window, each time that
/// its part of the window is drawn again. An item drawn this way keeps no image of itself, as a
/// painted item keeps two; it suits what is quick to draw, such as paths and fills.
class PainterNode : public QSGRenderNode {
public:
    /// `bounds` is the item's rectangle, which the drawing keeps within.
    void place(QQuickWindow* window, const QRectF& bounds);

    void render(const RenderState* state) final;
    StateFlags changedStates() const final { return {}; }
    RenderingFlags flags() const final { return BoundedRectRendering; }
    QRectF rect() const final { return bounds_; }

protected:
    /// Draws in the item's coordinates; `scale` is the window's pixels to a point.
    virtual void paint(QPainter& painter, double scale) = 0;

private:
    QQuickWindow* window_ = nullptr;
    QRectF bounds_;
};

} // namespace velmor
