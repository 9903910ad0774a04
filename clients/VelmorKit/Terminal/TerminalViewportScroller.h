#pragma once

#include "VelmorKit/Terminal/TerminalHistoryModel.h"
#include "VelmorKit/Terminal/TerminalInput.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <functional>
#include <optional>
#include <vector>

namespace velmor {

/// The scrolling of one terminal attachment's viewport, which the host keeps: the surface's lines
/// go out as bounded runs, one scroll frame at a time, each answered by the host's viewport; a
/// finished gesture learns whether it came to rest at the newest output; a return to the newest
/// output runs in large steps; and scrolling up from the newest output is handed to the history
/// model's local browsing. Lines count from the bottom, positive toward older output.
///
/// It belongs to a `TerminalViewModel`, which tells it of the attachment and shows what it
/// confirms. Main thread only; a callback or an injected function may destroy the owner, and with
/// it this scroller, which then goes no further.
class TerminalViewportScroller {
public:
    using SendScroll =
        std::function<std::optional<std::uint64_t>(const TerminalAttachmentRoute&, std::int32_t)>;
    /// Answered with whether the view came to rest at the newest output.
    using Completion = std::function<void(std::optional<bool> atNewest)>;

    /// The largest run of lines one scroll frame carries, and one step of a return to newest.
    static constexpr std::int32_t maximumRun = 4096;
    /// The most runs that may wait unsent.
    static constexpr std::size_t maximumPendingRuns = 256;

    /// What the scroller reads of the attachment that it scrolls, all of it the owner's.
    struct Attachment {
        /// The current attachment; none while no attachment is pending or live.
        const std::optional<TerminalAttachmentRoute>& route;
        const QProperty<bool>& didReceiveFirstFull;
        const QProperty<bool>& isTransportWritable;
        const TerminalInput& input;
        /// Gives up the attachment and begins reconnecting; false when that destroyed the owner.
        std::function<bool()> channelDropped;
    };

    /// The owner's properties and callback, where the scroller shows what the host confirmed.
    struct Confirmed {
        QProperty<std::optional<bool>>& atNewest;
        QProperty<bool>& isReturningToNewest;
        QProperty<std::optional<std::uint64_t>>& lastViewportSequence;
        /// Tells of an accepted viewport; false when that destroyed the owner.
        std::function<bool()> viewportChanged;
    };

    /// `owner` ends with the view model that holds this scroller.
    TerminalViewportScroller(Scheduler& scheduler, Duration returnToNewestTimeout,
                             SendScroll sendScroll, TerminalHistoryModel& history,
                             Attachment attachment, Confirmed confirmed, const Lifetime& owner);

    /// Lines the surface scrolled by. Ignored unless input is accepted on a live attachment.
    void surfaceScrolled(std::int32_t lines);
    void scrollInteractionBegan();
    /// Answered with true once, when the host confirms the newest output, or with false (perhaps
    /// several times) while it does not. Dropped unanswered by a new gesture or scroll, a return to
    /// newest, its deadline, or a reset.
    void scrollInteractionEnded(Completion completion);
    void scrollToNewest();
    void cancelScrollToNewest();

    /// The host's viewport of the current attachment; the owner has matched it to the route.
    void acceptViewport(const TerminalViewport& viewport);
    /// Forgets the viewport, the queued runs, the gesture and any return to newest, and with
    /// `clearHistory` detaches the history model as well.
    void resetViewport(bool clearHistory);

    Duration returnToNewestTimeout() const { return returnToNewestTimeout_; }

private:
    // Those that return a Boolean return whether the owner still exists: each may run a callback.
    bool enqueue(std::int32_t lines);
    std::optional<std::int32_t> nextQueuedRun();
    bool hasQueuedRun() const { return queuedRunIndex_ < queuedRuns_.size(); }
    bool sendNextQueuedRun(const TerminalAttachmentRoute& route);
    bool sendNextReturnToNewest(const TerminalAttachmentRoute& route);
    void armReturnToNewestDeadline(const TerminalAttachmentRoute& route);
    void clearReturnToNewestIntent();
    void notifyViewportObserver();

    /// Taken runs that make the queue drop them from its front.
    static constexpr std::size_t compactAfterTakenRuns = 64;

    Scheduler& scheduler_;
    const Duration returnToNewestTimeout_;
    const SendScroll sendScroll_;
    TerminalHistoryModel& history_;
    const Attachment attachment_;
    const Confirmed confirmed_;
    const Lifetime& owner_;

    std::optional<std::uint64_t> offsetFromBottom_;
    std::optional<std::uint64_t> maxOffsetFromBottom_;
    std::vector<std::int32_t> queuedRuns_;
    std::size_t queuedRunIndex_ = 0;
    /// The scroll frame sent and not yet confirmed.
    std::optional<std::uint64_t> requestInFlight_;
    /// The last scroll frame sent during the current gesture.
    std::optional<std::uint64_t> gestureRequest_;
    /// The scroll frame whose viewport the observer waits for.
    std::optional<std::uint64_t> pendingViewportRequest_;
    Completion viewportObserver_;
    /// The last run sent went toward older output and no viewport away from the newest came since.
    bool observerWaitsForOlder_ = false;
    /// Runs remain queued; the observer waits for them to drain.
    bool completionWaitsForQueue_ = false;
    bool interactionActive_ = false;
    int returnToNewestRemainingSteps_ = 0;
    /// The offset when the last step of a return to newest was sent.
    std::optional<std::uint64_t> returnToNewestProgressOffset_;
    Task returnToNewestDeadline_;
};

} // namespace velmor
