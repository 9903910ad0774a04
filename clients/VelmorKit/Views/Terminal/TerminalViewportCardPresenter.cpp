#include "VelmorKit/Views/Terminal/TerminalViewportCardPresenter.h"

namespace velmor {

namespace layout = TerminalViewportCardLayout;

TerminalViewportCardPresenter::TerminalViewportCardPresenter(QObject* parent) : QObject(parent) {}

void TerminalViewportCardPresenter::setOfferedWidth(double width) {
    if (offered_.width == width)
        return;
    offered_.width = width;
    layOut();
}

void TerminalViewportCardPresenter::setOfferedHeight(double height) {
    if (offered_.height == height)
        return;
    offered_.height = height;
    layOut();
}

void TerminalViewportCardPresenter::setInputPlaneHeight(double height) {
    if (inputPlaneHeight_ == height)
        return;
    inputPlaneHeight_ = height;
    layOut();
}

void TerminalViewportCardPresenter::setSystemReduceTransparency(bool on) {
    if (systemReduceTransparency_ == on)
        return;
    systemReduceTransparency_ = on;
    Q_EMIT changed();
}

QVariant TerminalViewportCardPresenter::reduceTransparencyOverride() const {
    return reduceTransparencyOverride_ ? QVariant(*reduceTransparencyOverride_) : QVariant();
}

void TerminalViewportCardPresenter::setReduceTransparencyOverride(const QVariant& value) {
    // Only a Boolean overrides; undefined and null leave the system's setting in force.
    const std::optional<bool> override =
        value.typeId() == QMetaType::Bool ? std::optional(value.toBool()) : std::nullopt;
    if (reduceTransparencyOverride_ == override)
        return;
    reduceTransparencyOverride_ = override;
    Q_EMIT changed();
}

bool TerminalViewportCardPresenter::reducesTransparency() const {
    return reduceTransparencyOverride_.value_or(systemReduceTransparency_);
}

void TerminalViewportCardPresenter::layOut() {
    card_ = layout::cardRect(offered_, inputPlaneHeight_);
    surface_ = layout::surfaceRect(offered_, inputPlaneHeight_);
    Q_EMIT changed();
}

} // namespace velmor
