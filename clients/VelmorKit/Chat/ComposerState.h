#pragma once

#include "VelmorCoreFFI/Records.h"

#include <span>

namespace velmor {

/// The one state that a pane's message composer shows.
enum class ComposerState : std::uint8_t { working, needsYou, exited, reconnecting, readOnly };

/// An ended process wins over everything, then read-only, then reconnecting, then an item of the
/// pane that needs the user (by pane id alone: neither epoch nor event class counts).
ComposerState deriveComposerState(const Pane& pane, std::span<const Attention> attention,
                                  bool isReconnecting, bool isReadOnly);

} // namespace velmor
