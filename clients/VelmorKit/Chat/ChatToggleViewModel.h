#pragma once

#include "VelmorCoreFFI/Records.h"

#include <QProperty>

namespace velmor {

/// Whether one pane, of one epoch, is shown as its terminal or as its chat. Only a pane that runs
/// an agent engine may show its chat. Main thread only.
class ChatToggleViewModel {
public:
    enum class Mode : std::uint8_t { terminal, chat };

    explicit ChatToggleViewModel(const Pane& pane);

    /// Takes a newer catalog's row of the pane. A row of another pane or epoch (a replaced process)
    /// is ignored. Falls back to the terminal when the pane no longer runs an agent.
    void apply(const Pane& pane);

    /// The user's choice; the chat is refused for a pane without an agent.
    void select(Mode mode);

    const std::string& paneId() const { return paneId_; }
    std::uint64_t epoch() const { return epoch_; }
    bool isAgentPane() const { return isAgentPane_.value(); }
    Mode mode() const { return mode_.value(); }
    const QProperty<bool>& isAgentPaneProperty() const { return isAgentPane_; }
    const QProperty<Mode>& modeProperty() const { return mode_; }

private:
    const std::string paneId_;
    const std::uint64_t epoch_;
    QProperty<bool> isAgentPane_;
    QProperty<Mode> mode_{Mode::terminal};
};

} // namespace velmor
