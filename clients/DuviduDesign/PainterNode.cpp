#include "DuviduDesign/PainterNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace velmor {

void PainterNode::place(QQuickWindow* window, const QRectF& bounds) {
    window_ = window;
    bounds_ = bounds;
    markDirty(DirtyMaterial);
}

void PainterNode::render(const RenderState* state) {
    auto* painter = window_ ? static_cast<QPainter*>(window_->rendererInterface()->getResource(
                                  window_, QSGRendererInterface::PainterResource))
                            : nullptr;
    if (!painter)
        return;
    // What is to be drawn again, within the item's clip. It is in the window's coordinates, so it
    // goes before the item's transform.
    const QRegion* clip = state->clipRegion();
    if (clip && clip->isEmpty())
        return;
    if (clip)
        painter->setClipRegion(*clip, Qt::IntersectClip);
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    paint(*painter, painter->device()->devicePixelRatio());
}

} // namespace velmor
