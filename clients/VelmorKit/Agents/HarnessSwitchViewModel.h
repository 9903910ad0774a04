#pragma once

#include "VelmorCoreFFI/ClientHarnessSwitch.h"
#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <QProperty>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

enum class HarnessSwitchPresentationState {
    choosing,
    readyToSwitch,
    busy,
    signInRequired,
    unsupported,
    preparing,
    opening,
    ready,
    failed,
    unknown,
    stale,
};

/// Moves the conversation of one pane to another engine of the same host: discover, prepare,
/// start, then status until the destination runs. Every request goes through the core's switch
/// guard, which alone judges the host's answers. A start whose outcome can't be proven shows
/// `unknown` and is never sent again by itself; the model polls its status instead. Main thread
/// only.
class HarnessSwitchViewModel {
public:
    using State = HarnessSwitchPresentationState;

    struct Source {
        std::string paneId;
        std::uint64_t epoch = 0;
        Bytes deviceId;
        std::string hostname;
        std::string workspaceName;
        std::string title;
        std::string engine;
        std::string sessionId;
    };

    static constexpr Duration responseDeadline = std::chrono::seconds(30);
    static constexpr Duration statusInterval = std::chrono::seconds(2);

    HarnessSwitchViewModel(Scheduler& scheduler, Source source, FrameSender send);

    void discover();
    /// Prepares the selected target again once the source is known, otherwise discovers.
    void checkAgain();
    void prepare();
    /// Only for an offered engine other than the source's.
    void selectTarget(const std::optional<std::string>& engine);
    /// Starts the switch once prepared, or, while the agent is busy and may be stopped, with
    /// `stopActive`.
    void start(bool stopActive);
    void status();
    /// Whether the owner lets the model poll the switch's status.
    void setObservationAvailable(bool available);
    /// Every frame from the host, unfiltered.
    void receive(const WireFrame& frame);
    /// The host link was lost.
    void disconnect();
    /// What the owner now sees of the source; any change invalidates the source for good.
    void invalidateSource(std::string_view paneId, std::uint64_t epoch,
                          std::string_view sourceSessionId);

    /// The destination pane, once the switch is ready and the snapshot shows it running.
    std::optional<Pane> resolveDestination(const CatalogSnapshot& snapshot) const;
    /// The source pane itself, when the host started the destination in it.
    std::optional<Pane> resolveStartedTerminal(const CatalogSnapshot& snapshot) const;
    /// True once, after the switch became ready.
    bool takeCompletionNotice();

    const std::string& id() const { return id_; }
    const Source& source() const { return source_; }
    const std::string& sourceEngine() const { return sourceEngine_.value(); }
    const std::string& sourceSessionId() const { return sourceSessionId_.value(); }
    const std::vector<HarnessSwitchTarget>& targets() const { return targets_.value(); }
    const std::optional<std::string>& selectedTargetEngine() const {
        return selectedTargetEngine_.value();
    }
    State state() const { return state_.value(); }
    const std::string& detail() const { return detail_.value(); }
    std::uint64_t messageCount() const { return messageCount_.value(); }
    bool canStop() const { return canStop_.value(); }
    const std::string& operationId() const { return operationId_.value(); }
    const std::optional<std::string>& destinationPaneId() const {
        return destinationPaneId_.value();
    }
    std::optional<std::uint64_t> destinationEpoch() const { return destinationEpoch_.value(); }
    const std::optional<std::string>& destinationSessionId() const {
        return destinationSessionId_.value();
    }
    const std::optional<std::string>& destinationWorkspaceId() const {
        return destinationWorkspaceId_.value();
    }
    const std::optional<std::string>& destinationTabId() const { return destinationTabId_.value(); }
    bool isLoading() const { return isLoading_.value(); }
    bool completionShown() const { return completionShown_.value(); }
    bool sourceIsValid() const { return sourceIsValid_.value(); }
    bool conversationPrepared() const { return conversationPrepared_.value(); }
    bool destinationStarted() const { return destinationStarted_.value(); }

    const QProperty<State>& stateProperty() const { return state_; }
    const QProperty<std::string>& detailProperty() const { return detail_; }
    const QProperty<std::vector<HarnessSwitchTarget>>& targetsProperty() const { return targets_; }
    const QProperty<bool>& isLoadingProperty() const { return isLoading_; }

    std::optional<HarnessSwitchTarget> selectedTarget() const;
    /// The selected target's label, or "another harness".
    std::string targetLabel() const;
    bool hasOperation() const { return !operationId_.value().empty(); }
    bool hasRecordedSamePaneDestination() const;
    bool isBusy() const;
    bool canSwitch() const;
    bool canSelectTarget() const;
    bool canCheckAgain() const;

    static State presentation(HarnessSwitchState state);

private:
    void submit(HarnessSwitchRequestKind kind, const std::function<HarnessSwitchRequest()>& make);
    void finishRequest();
    void failLocally();
    void armDeadline();
    void deadlineExpired(std::uint64_t sequence);
    void scheduleObservation();
    void handle(const ErrorFrame& error);
    void handle(const HarnessSwitchReply& reply);
    std::optional<Pane> resolveRoute(const CatalogSnapshot& snapshot, bool requiresEngine) const;

    Scheduler& scheduler_;
    const Source source_;
    const FrameSender send_;
    const std::string id_;

    QProperty<std::string> sourceEngine_;
    QProperty<std::string> sourceSessionId_;
    QProperty<std::vector<HarnessSwitchTarget>> targets_;
    QProperty<std::optional<std::string>> selectedTargetEngine_;
    QProperty<State> state_{State::choosing};
    QProperty<std::string> detail_;
    QProperty<std::uint64_t> messageCount_{0};
    QProperty<bool> canStop_{false};
    QProperty<std::string> operationId_;
    QProperty<std::optional<std::string>> destinationPaneId_;
    QProperty<std::optional<std::uint64_t>> destinationEpoch_;
    QProperty<std::optional<std::string>> destinationSessionId_;
    QProperty<std::optional<std::string>> destinationWorkspaceId_;
    QProperty<std::optional<std::string>> destinationTabId_;
    QProperty<bool> isLoading_{false};
    QProperty<bool> completionShown_{false};
    QProperty<bool> sourceIsValid_{true};
    QProperty<bool> conversationPrepared_{false};
    QProperty<bool> destinationStarted_{false};

    std::optional<std::uint64_t> pendingSequence_;
    std::string preflightToken_;
    std::optional<HarnessSwitchRequestKind> activeRequestKind_;
    bool observationAvailable_ = true;
    ClientHarnessSwitch session_;
    Task deadline_;
    Task observation_;
    Lifetime lifetime_;
};

} // namespace velmor
