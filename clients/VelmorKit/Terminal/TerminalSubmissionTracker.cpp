#include "VelmorKit/Terminal/TerminalSubmissionTracker.h"

namespace velmor {

bool TerminalSubmissionTracker::submit(const TerminalAttachmentRoute& route,
                                       const std::string& text, const SendFrame& send,
                                       Completion completion) {
    if (!admits(text)) {
        return false;
    }
    const auto alive = owner_.watch();
    writing_ = true;
    const std::optional<std::uint64_t> sequence =
        send(FrameBody(TerminalSubmit{.paneId = route.paneId,
                                      .epoch = route.epoch,
                                      .attachmentId = route.attachmentId,
                                      .text = text}));
    // An owner that its own send destroyed can't call the completion: nothing follows.
    if (!alive) {
        return false;
    }
    writing_ = false;
    if (!sequence) {
        return false;
    }
    pending_ = Pending{*sequence, std::move(completion)};
    // The task dies with the tracker, so `this` outlives it.
    deadlineTask_ = scheduler_.after(deadline, [this, sequence = *sequence] {
        if (pending_ && pending_->sequence == sequence) {
            settle(TerminalSubmissionOutcome::unknown());
        }
    });
    return true;
}

bool TerminalSubmissionTracker::settleByReply(const WireFrame& frame) {
    const std::uint64_t sequence = pending_->sequence;
    if (const auto* ack = std::get_if<Ack>(&frame.body)) {
        if (ack->inReplyTo == sequence) {
            return settle(TerminalSubmissionOutcome::written());
        }
    } else if (const auto* error = std::get_if<ErrorFrame>(&frame.body)) {
        if (error->inReplyTo == sequence) {
            return settle(error->code == ErrorCode::unspecified
                              ? TerminalSubmissionOutcome::unknown()
                              : TerminalSubmissionOutcome::refused(error->message));
        }
    }
    return true;
}

bool TerminalSubmissionTracker::settle(const TerminalSubmissionOutcome& outcome) {
    // Taken out first: the completion may submit again, or destroy the owner and with it the
    // member that held it.
    const std::optional<Pending> pending = std::exchange(pending_, std::nullopt);
    if (!pending) {
        return true;
    }
    deadlineTask_.cancel();
    if (!pending->completion) {
        return true;
    }
    const auto alive = owner_.watch();
    pending->completion(outcome);
    return static_cast<bool>(alive);
}

} // namespace velmor
