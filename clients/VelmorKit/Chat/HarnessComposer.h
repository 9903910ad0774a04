#pragma once

#include "VelmorCoreFFI/ClientHarnessSession.h"
#include "VelmorKit/Chat/HarnessCategory.h"
#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <QProperty>

namespace velmor {

enum class HarnessDiscoveryState : std::uint8_t { idle, loading, loaded, refused, offline };

/// One agent pane's harness: the catalog of commands, skills and files that the host offers, and
/// the interactions that a command opens. Every request passes through the core's harness guard,
/// which admits one at a time and settles it by its frame sequence; the model mirrors the guard's
/// status, waits `answerDeadline` for an answer, and tells the user every outcome through
/// `detail`. A request comes from the pane's chat while that is bound and healthy, else from its
/// terminal attachment. Nothing is retried. Main thread only: an operation that writes to the host
/// throws `std::logic_error` when called from another thread, before it changes anything.
class HarnessComposer {
public:
    static constexpr Duration answerDeadline = 15s;
    /// Types a command into the pane's terminal and says whether it did.
    using TerminalAction = std::function<bool(std::string_view command)>;

    HarnessComposer(Scheduler& scheduler, std::string paneId, std::uint64_t epoch,
                    FrameSender send);
    HarnessComposer(const HarnessComposer&) = delete;
    HarnessComposer& operator=(const HarnessComposer&) = delete;

    /// True when writable, idle, not of unknown outcome, and a healthy chat or a terminal is bound.
    bool canRequest() const;

    /// The chat source changed. Nothing is only forgotten: the guard isn't told.
    void bind(const std::optional<ChatState>& state);
    void bindTerminal(const std::optional<MediaRoute>& route);
    void setTransportWritable(bool writable);
    void disconnect();
    /// Takes errors and harness replies; ignores every other frame.
    void receive(const WireFrame& frame);

    /// Asks for a catalog; ignored while a request is in flight.
    void discover(std::string_view query);
    /// Like `discover`, but queues behind a Discover in flight, replacing an earlier queued query.
    void search(std::string_view query);
    /// The entries to show for a category and what the user typed, in the host's order.
    std::vector<HarnessEntry> matchingEntries(HarnessCategory category,
                                              std::string_view search) const;

    void begin(const HarnessEntry& entry, std::string_view arguments);
    /// Begins an entry that opens an interaction; `onTerminal` runs the interaction's terminal
    /// command when the host asks for one at once. False when nothing was sent.
    bool activate(const HarnessEntry& entry, TerminalAction onTerminal);
    void update(std::string_view field, std::string_view value);
    void apply();
    void cancel();
    /// Dismisses a settled outcome locally; never sends.
    void review();
    void dismissActivation();
    void dismissSearch();
    /// What the answer deadline does.
    void expirePendingRequest();

    const std::vector<HarnessEntry>& entries() const { return entries_.value(); }
    const std::optional<HarnessInteraction>& interaction() const { return interaction_.value(); }
    HarnessInteractionStatus status() const { return status_.value(); }
    bool isPending() const { return isPending_.value(); }
    const std::optional<std::string>& detail() const { return detail_.value(); }
    bool truncated() const { return truncated_.value(); }
    const std::string& discoveryQuery() const { return discoveryQuery_.value(); }
    HarnessDiscoveryState discoveryState() const { return discoveryState_.value(); }

    const QProperty<std::vector<HarnessEntry>>& entriesProperty() const { return entries_; }
    const QProperty<std::optional<HarnessInteraction>>& interactionProperty() const {
        return interaction_;
    }
    const QProperty<HarnessInteractionStatus>& statusProperty() const { return status_; }
    const QProperty<bool>& isPendingProperty() const { return isPending_; }
    const QProperty<std::optional<std::string>>& detailProperty() const { return detail_; }
    const QProperty<HarnessDiscoveryState>& discoveryStateProperty() const {
        return discoveryState_;
    }

private:
    bool request(HarnessRequestKind kind, std::string_view actionId,
                 std::vector<HarnessValue> values);
    void refreshAdmission();
    void clearCatalog();
    void clearDeadline();
    void dropAction();
    void continueBegin(const HarnessReply& reply);
    void settleFailure(HarnessRequestKind kind, std::string_view text);
    bool hasHealthyState() const;

    Scheduler& scheduler_;
    FrameSender send_;
    ClientHarnessSession session_;

    QProperty<std::vector<HarnessEntry>> entries_;
    QProperty<std::optional<HarnessInteraction>> interaction_;
    QProperty<HarnessInteractionStatus> status_{HarnessInteractionStatus::unspecified};
    QProperty<bool> isPending_{false};
    QProperty<std::optional<std::string>> detail_;
    QProperty<bool> truncated_{false};
    QProperty<std::string> discoveryQuery_;
    QProperty<HarnessDiscoveryState> discoveryState_{HarnessDiscoveryState::idle};

    std::optional<ChatState> state_;
    std::optional<MediaRoute> terminalRoute_;
    bool transportWritable_ = true;
    std::optional<ChatRoute> catalogRoute_;
    std::optional<MediaRoute> catalogTerminalRoute_;
    std::optional<HarnessRequestKind> pendingKind_;
    std::optional<std::uint64_t> pendingSequence_;
    std::optional<std::string> pendingDiscoveryQuery_;
    TerminalAction terminalAction_;
    std::optional<MediaRoute> actionTerminalRoute_;
    Task responseDeadline_;
    Lifetime lifetime_;
};

} // namespace velmor
