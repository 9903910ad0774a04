#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// Asks a host to start an agent of one of its engines in a new pane, and names that pane once
/// the host's catalog lists it. A start is sent once; an unanswered or refused one stays pending
/// until the next start replaces it. Main thread only.
class StartAgentViewModel {
public:
    StartAgentViewModel(StartAgentTarget target, FrameSender send);

    /// Each catalog snapshot of the host: takes its engines and publishes the acknowledged pane
    /// once the snapshot lists it.
    void apply(const CatalogSnapshot& snapshot);
    /// Sends one start, only for an engine of the latest catalog, matched exactly. The prompt goes
    /// as given.
    void start(const std::string& engine, const std::string& firstPrompt);
    /// Every frame from the host, unfiltered. Only the acknowledgement of the latest start counts.
    void receive(const WireFrame& frame);

    const StartAgentTarget& target() const { return target_; }
    const std::vector<Engine>& engines() const { return engines_.value(); }
    const std::optional<std::string>& startedPaneId() const { return startedPaneId_.value(); }
    const QProperty<std::vector<Engine>>& enginesProperty() const { return engines_; }
    const QProperty<std::optional<std::string>>& startedPaneIdProperty() const {
        return startedPaneId_;
    }

    /// Whether a start awaits its acknowledgement.
    bool isPending() const { return pendingStartSeq_.value().has_value(); }
    /// The pane that the host acknowledged and its catalog doesn't list yet.
    const std::optional<std::string>& acknowledgedPaneId() const { return ackedPaneId_.value(); }

private:
    bool namesAnotherWorkspace(const Ack& ack) const;

    const StartAgentTarget target_;
    const FrameSender send_;
    QProperty<std::vector<Engine>> engines_;
    QProperty<std::optional<std::string>> startedPaneId_;
    QProperty<std::optional<std::uint64_t>> pendingStartSeq_;
    QProperty<std::optional<std::string>> ackedPaneId_;
    /// Counts the requests made, so that one made while another is written supersedes it.
    std::uint64_t requests_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
