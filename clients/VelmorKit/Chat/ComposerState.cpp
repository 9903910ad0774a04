#include "VelmorKit/Chat/ComposerState.h"

#include <algorithm>

namespace velmor {

ComposerState deriveComposerState(const Pane& pane, std::span<const Attention> attention,
                                  bool isReconnecting, bool isReadOnly) {
    if (pane.exit)
        return ComposerState::exited;
    if (isReadOnly)
        return ComposerState::readOnly;
    if (isReconnecting)
        return ComposerState::reconnecting;
    const bool needsYou = std::ranges::any_of(attention, [&](const Attention& item) {
        return item.paneId == pane.paneId && item.kind == AttentionKind::needsYou;
    });
    return needsYou ? ComposerState::needsYou : ComposerState::working;
}

} // namespace velmor
