#include "VelmorKit/Chat/ChatToggleViewModel.h"

namespace velmor {

ChatToggleViewModel::ChatToggleViewModel(const Pane& pane)
    : paneId_(pane.paneId), epoch_(pane.epoch), isAgentPane_(!pane.engine.empty()) {}

void ChatToggleViewModel::apply(const Pane& pane) {
    if (pane.paneId != paneId_ || pane.epoch != epoch_)
        return;
    isAgentPane_ = !pane.engine.empty();
    if (!isAgentPane_.value() && mode_.value() == Mode::chat)
        mode_ = Mode::terminal;
}

void ChatToggleViewModel::select(Mode mode) {
    if (mode == Mode::chat && !isAgentPane_.value())
        return;
    mode_ = mode;
}

} // namespace velmor
