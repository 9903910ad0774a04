#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Terminal/TerminalModels.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <functional>
#include <optional>
#include <string>

namespace velmor {

/// The one draft at a time that a terminal has submitted to be pasted and entered: it sends the
/// submission, knows the host's reply by the sequence number of the frame that carried it, gives up
/// after `deadline`, and reports one outcome.
///
/// It belongs to a `TerminalViewModel`, which decides when a draft may go out and settles the
/// submission whenever the attachment is lost. Main thread only; the send function and the
/// completion may destroy the owner, and with it this tracker, which then goes no further.
class TerminalSubmissionTracker {
public:
    using SendFrame = std::function<std::optional<std::uint64_t>(const FrameBody&)>;
    using Completion = std::function<void(const TerminalSubmissionOutcome&)>;

    /// How long a submission may stay unanswered before its outcome is unknown.
    static constexpr Duration deadline = std::chrono::seconds(15);

    /// `owner` ends with the view model that holds this tracker.
    TerminalSubmissionTracker(Scheduler& scheduler, const Lifetime& owner)
        : scheduler_(scheduler), owner_(owner) {}

    /// Whether `text` may be submitted now: it is not empty, and none is pending or being written.
    bool admits(const std::string& text) const { return !pending_ && !writing_ && !text.empty(); }

    /// Sends `text` under `route` through `send`, once, before this returns. True when the frame
    /// was written; only then is `completion` called, once, later. False, sending nothing, unless
    /// `admits(text)`.
    bool submit(const TerminalAttachmentRoute& route, const std::string& text,
                const SendFrame& send, Completion completion);

    /// Settles the pending submission when the frame is the host's answer to it. False when the
    /// completion destroyed the owner.
    bool receiveReply(const WireFrame& frame) { return !pending_ || settleByReply(frame); }

    /// Settles the pending submission, if any. False when the completion destroyed the owner.
    bool settle(const TerminalSubmissionOutcome& outcome);

private:
    bool settleByReply(const WireFrame& frame);

    struct Pending {
        std::uint64_t sequence;
        Completion completion;
    };

    Scheduler& scheduler_;
    const Lifetime& owner_;
    std::optional<Pending> pending_;
    /// A submission is being written, and the link's observers may try another meanwhile, whose
    /// completion would otherwise be lost when this one's takes its place.
    bool writing_ = false;
    Task deadlineTask_;
};

} // namespace velmor
