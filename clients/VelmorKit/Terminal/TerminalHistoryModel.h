#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <QProperty>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

/// The scroll-back snapshot of one terminal attachment, read from the host at most once at a time,
/// and the local browsing of it. A read is started only by `schedule`; nothing retries by itself.
/// Main thread only.
class TerminalHistoryModel {
public:
    /// Writes a history read for the route; the sequence number of the written frame, or nothing.
    /// It may free the model's owner, as the link's send may run the connection's callbacks: the
    /// operations that read then stop, and their callers check for it.
    using Request = std::function<std::optional<std::uint64_t>(const TerminalAttachmentRoute&)>;
    /// Withdraws the read with that sequence number.
    using Cancel = std::function<void(const TerminalAttachmentRoute&, std::uint64_t sequence)>;

    /// How long a read may stay unanswered before it is withdrawn.
    static constexpr Duration readDeadline = std::chrono::seconds(3);

    TerminalHistoryModel(Scheduler& scheduler, Request request, Cancel cancel,
                         Duration deadline = readDeadline);

    /// Follows the attachment. The same route changes nothing; another one drops what belonged to
    /// the previous route, marks the history dirty and schedules a read.
    void attach(const TerminalAttachmentRoute& route);
    /// Withdraws any read, drops the route and the snapshot, and ends browsing.
    void detach();

    /// An unwritable transport withdraws the read and keeps the snapshot.
    void setWritable(bool writable);

    /// Takes the answer to the outstanding read; any other record changes nothing. An available
    /// snapshot replaces the kept one, an unavailable one is dropped. Output that came meanwhile
    /// is read next.
    void receive(const TerminalHistory& history);

    /// Marks the snapshot as behind the output.
    void setDirty() { isDirty_ = true; }
    /// Starts one read when attached, writable, dirty, not browsing, with none outstanding and a
    /// scroll handler set.
    void schedule();

    /// Takes the scroll over for local browsing: only for positive lines, with a non-empty snapshot
    /// and a scroll handler. The lines are the first step of the browsing.
    bool beginBrowsing(std::int32_t lines);
    /// Returns to the live view and schedules a read that browsing held back.
    void endBrowsing();

    /// Moves the browsed position by `lines` (positive is older) within the snapshot and hands the
    /// lines to the scroll handler. Ignored unless browsing.
    void scroll(std::int32_t lines);

    /// Tells the viewport observer whether the browsed view stands at the newest output.
    void reportPosition();

    /// The surface that shows the snapshot; it receives the lines while browsing.
    std::function<void(std::int32_t lines)> scrollHandler;
    /// Told by `reportPosition` whether the view is at the newest output.
    std::function<void(bool atNewest)> viewportObserver;

    bool isBrowsing() const { return isBrowsing_.value(); }
    bool isDirty() const { return isDirty_; }
    bool isReading() const { return outstanding_.has_value(); }
    /// Lines from the bottom of the snapshot; 0 is the newest output.
    std::uint64_t browsedOffset() const { return browsedOffset_; }
    const std::optional<TerminalHistory>& snapshot() const { return snapshot_.value(); }
    const std::optional<TerminalAttachmentRoute>& route() const { return route_; }

private:
    void cancelRead();
    bool hasContent() const;

    Scheduler& scheduler_;
    Request request_;
    Cancel cancel_;
    Duration deadline_;

    std::optional<TerminalAttachmentRoute> route_;
    bool isWritable_ = true;
    bool isDirty_ = false;
    std::optional<std::uint64_t> outstanding_;
    Task deadlineTask_;
    std::uint64_t browsedOffset_ = 0;
    QProperty<bool> isBrowsing_{false};
    QProperty<std::optional<TerminalHistory>> snapshot_;
    Lifetime lifetime_;
};

} // namespace velmor
