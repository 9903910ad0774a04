#pragma once

#include "VelmorKit/Link/Session/SessionClient.h"
#include "VelmorKit/Terminal/TerminalHistoryModel.h"
#include "VelmorKit/Terminal/TerminalInput.h"
#include "VelmorKit/Terminal/TerminalModels.h"
#include "VelmorKit/Terminal/TerminalSubmissionTracker.h"
#include "VelmorKit/Terminal/TerminalViewportScroller.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <functional>
#include <optional>

namespace velmor {

/// One pane of one epoch shown live: it attaches, hands the host's output to the terminal surface,
/// keeps the host terminal's size in step with the surface, passes typed bytes on, and shows a
/// reconnecting state from the loss of an attachment until a new one delivers its first full
/// screen. It ends for good when the pane's process exits or its route becomes unavailable. It does
/// no I/O of its own: all that reaches the host goes through the injected functions. Main thread
/// only; the callbacks and completions may re-enter the model or destroy it, and it goes no further
/// once it is gone.
///
/// The model itself keeps the attachment. It hands the viewport's scrolling to a
/// `TerminalViewportScroller` and draft submissions to a `TerminalSubmissionTracker`, and tells
/// both when the attachment is lost.
class TerminalViewModel {
public:
    using BeginAttachment =
        std::function<TerminalAttachResult(std::uint32_t rows, std::uint32_t cols)>;
    using AcceptFrame =
        std::function<std::optional<SessionClient::TerminalFrameResult>(const WireFrame&)>;
    using SendInput = std::function<bool(const TerminalAttachmentRoute&, ByteSpan bytes)>;
    using SendResize =
        std::function<bool(const TerminalAttachmentRoute&, std::uint32_t rows, std::uint32_t cols)>;
    using SendScroll = TerminalViewportScroller::SendScroll;
    using EndAttachment = std::function<void(const TerminalAttachmentRoute&)>;
    using Now = std::function<Date()>;

    /// The most bytes one input frame may carry; the guard ends an attachment that sends more.
    static constexpr std::size_t maximumInputBytes = 65'536;

    /// How the model reaches the host link. Each is required: the constructor throws
    /// `std::invalid_argument` naming an empty one, which could only fail when its case first came
    /// up.
    struct Functions {
        BeginAttachment beginAttachment;
        AcceptFrame acceptFrame;
        SendInput sendInput;
        SendResize sendResize;
        SendScroll sendScroll;
        EndAttachment endAttachment;
        EndAttachment failAttachment;
        TerminalHistoryModel::Request sendHistory;
        TerminalHistoryModel::Cancel cancelHistory;
        Now now;
    };

    TerminalViewModel(Scheduler& scheduler, std::string paneId, std::uint64_t epoch,
                      Functions functions, Duration returnToNewestTimeout);
    /// Ends the attachment, as `close` does, when the model is let go of while it holds one; no
    /// callback is called. `endAttachment` is then still called, so what it reaches must outlive
    /// the model.
    ~TerminalViewModel();
    TerminalViewModel(const TerminalViewModel&) = delete;
    TerminalViewModel& operator=(const TerminalViewModel&) = delete;

    /// Opens a new attachment at the surface's size; false when not writable, already attached or
    /// finished, or when the request could not be written (a reconnect period then begins). When
    /// the session already holds as many terminals as it admits, it is refused with
    /// `isRefusedForTooManyTerminals` set and no reconnect period begins. The model never calls it
    /// by itself: after each loss of the attachment, the link's session included, and once another
    /// terminal has closed, the application calls it again once the link is writable. A size
    /// outside 1 to 512 rows and 1 to 1024 columns, or over 262,144 cells, ends the session (see
    /// `HostLink`).
    bool subscribe(std::uint32_t rows, std::uint32_t cols);
    /// Every frame received from the host.
    void receive(const WireFrame& frame);
    /// A result the caller already obtained from the guard.
    void receiveValidated(const SessionClient::TerminalFrameResult& result);
    void setTransportWritable(bool writable);
    /// Sends the size while live; one out of the bounds of `subscribe` ends the attachment.
    void surfaceResized(std::uint32_t rows, std::uint32_t cols);
    /// Bytes typed into the surface. False, sending nothing, unless live and writable, and for
    /// empty input or input over `maximumInputBytes`.
    bool sendSurfaceInput(ByteSpan bytes);
    void surfaceFailed();
    /// Ends the attachment without a reconnect period.
    void close();
    /// The catalog's current record of a pane; an exit record finishes the model.
    void apply(const Pane& pane);
    void routeBecameUnavailable();

    /// Lines the surface scrolled by; positive is toward older output. Sent to the host one run at
    /// a time, or handed to local history browsing when scrolling up from the newest output.
    void surfaceScrolled(std::int32_t lines) { scroller_.surfaceScrolled(lines); }
    void scrollInteractionBegan() { scroller_.scrollInteractionBegan(); }
    /// The gesture ended; `completion` is answered with true once, when the host confirms the
    /// newest output, or with false (perhaps several times) while it does not.
    void scrollInteractionEnded(std::function<void(std::optional<bool> atNewest)> completion) {
        scroller_.scrollInteractionEnded(std::move(completion));
    }
    /// Returns to the newest output in large steps, one per confirmed viewport that shows progress.
    void scrollToNewest() { scroller_.scrollToNewest(); }
    void cancelScrollToNewest() { scroller_.cancelScrollToNewest(); }
    /// True while input is accepted and the view is not at the newest output.
    bool showsScrollToNewest() const;

    /// The largest run of lines one scroll frame carries, and one step of a return to newest.
    static constexpr std::int32_t maximumScrollRun = TerminalViewportScroller::maximumRun;
    /// The most runs that may wait unsent.
    static constexpr std::size_t maximumPendingScrollRuns =
        TerminalViewportScroller::maximumPendingRuns;

    /// How long a submission may stay unanswered before its outcome is unknown.
    static constexpr Duration submissionDeadline = TerminalSubmissionTracker::deadline;

    using SendFrame = TerminalSubmissionTracker::SendFrame;
    using SubmissionCompletion = TerminalSubmissionTracker::Completion;
    /// Submits a draft to be pasted and entered under the live attachment. `send` is called at
    /// most once, before this returns. True when the frame was written; only then is `completion`
    /// called, once, later. One submission at a time.
    bool submitDraft(const std::string& text, const SendFrame& send,
                     SubmissionCompletion completion);
    /// Settles the pending submission, if any.
    void finishSubmission(const TerminalSubmissionOutcome& outcome) {
        submissions_.settle(outcome);
    }

    /// The route for media sent into this terminal, while it is live and accepts input.
    std::optional<MediaRoute> mediaRoute() const;

    const std::string& paneId() const { return paneId_; }
    std::uint64_t epoch() const { return epoch_; }
    Duration returnToNewestTimeout() const { return scroller_.returnToNewestTimeout(); }
    TerminalInput& input() { return input_; }
    TerminalHistoryModel& history() { return history_; }

    QProperty<bool> isUnavailable{false};
    QProperty<bool> isExited{false};
    QProperty<std::optional<PaneExit>> exit;
    QProperty<bool> isReconnecting{false};
    QProperty<std::int64_t> reconnectAttempt{0};
    QProperty<std::optional<Date>> reconnectingSince;
    QProperty<std::optional<Date>> lastConfirmedFrameAt;
    QProperty<bool> isAttached{false};
    QProperty<bool> didReceiveFirstFull{false};
    QProperty<bool> isAwaitingFirstFull{false};
    /// The latest `subscribe` was refused because the session already holds as many terminals as
    /// it admits; cleared by the next one that the session takes, by `close` and by finishing.
    QProperty<bool> isRefusedForTooManyTerminals{false};
    QProperty<bool> isTransportWritable{true};
    QProperty<std::optional<TerminalGeometry>> geometry;
    // What the host confirmed of the viewport; the scroller sets these and calls the callback.
    QProperty<std::optional<bool>> confirmedAtNewest;
    QProperty<bool> isReturningToNewest{false};
    QProperty<std::optional<std::uint64_t>> lastConfirmedViewportSequence;
    std::function<void()> onViewportChanged;

    std::function<void()> onReconnectStateChange;
    std::function<void(ByteSpan bytes, bool isFull, TerminalGeometry)> onOutput;
    std::function<void()> onEnded;
    std::function<std::optional<TerminalGeometry>()> currentSurfaceGeometry;

private:
    void handle(const TerminalAttachmentEvent& event);
    void handleOutput(const TerminalOutput& output, bool becameLive);
    bool matches(const TerminalAttachmentRoute& route) const;
    // Those that return a Boolean return whether the model still exists: each may run a callback.
    bool channelDropped();
    bool beginReconnecting();
    void finishPermanently();
    void acceptViewport(const TerminalViewport& viewport);
    bool call(const std::function<void()>& callback) const;

    const std::string paneId_;
    const std::uint64_t epoch_;
    const Functions functions_;
    TerminalInput input_;
    TerminalHistoryModel history_;
    std::optional<TerminalAttachmentRoute> route_;
    std::optional<TerminalGeometry> pendingGeometry_;
    bool isApplyingFullOutput_ = false;

    // Both refer to the members above and to `lifetime_`, which, declared last, ends first.
    TerminalViewportScroller scroller_;
    TerminalSubmissionTracker submissions_;
    Lifetime lifetime_;
};

} // namespace velmor
