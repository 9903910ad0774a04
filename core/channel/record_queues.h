#pragma once

#include "channel/frame.h"

#include <array>
#include <deque>
#include <optional>

namespace velmor::core::channel {

struct QueuedRecord {
    RecordChannel lane;
    std::optional<std::uint64_t> token;
    Bytes payload;
};

/// The records that wait to be sealed, so that one that is replaced costs no sequence number.
class RecordQueues {
public:
    static constexpr std::size_t max_control_records = 256;
    static constexpr std::size_t max_file_records = 4;

    /// Keyframe and Patch keep only their latest record. The other two lanes fail with
    /// `ControlQueueFull` or `FileQueueFull`.
    Result<> push(QueuedRecord record);

    /// The oldest record of the most urgent lane that has any.
    std::optional<QueuedRecord> pop();

    void clear_record_queues();

private:
    std::array<std::deque<QueuedRecord>, 4> lanes_;
};

} // namespace velmor::core::channel
