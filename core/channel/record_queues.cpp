#include "channel/record_queues.h"

#include "channel/take_front.h"

#include <utility>

namespace velmor::core::channel {

Result<> RecordQueues::push(QueuedRecord record) {
    auto& queue = lanes_[std::to_underlying(record.lane)];
    switch (record.lane) {
    case RecordChannel::Control:
        if (queue.size() == max_control_records)
            return fail(VelmorError::ControlQueueFull);
        break;
    case RecordChannel::Keyframe:
    case RecordChannel::Patch:
        queue.clear();
        break;
    case RecordChannel::File:
        if (queue.size() == max_file_records)
            return fail(VelmorError::FileQueueFull);
        break;
    }
    queue.push_back(std::move(record));
    return {};
}

std::optional<QueuedRecord> RecordQueues::pop() {
    for (auto& queue : lanes_) {
        if (!queue.empty())
            return take_front(queue);
    }
    return std::nullopt;
}

void RecordQueues::clear_record_queues() {
    for (auto& queue : lanes_)
        queue.clear();
}

} // namespace velmor::core::channel
