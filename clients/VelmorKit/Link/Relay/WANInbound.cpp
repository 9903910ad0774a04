#include "VelmorKit/Link/Relay/WANInbound.h"

namespace velmor {

bool WANInbound::yield(Bytes message) {
    if (ending_ || messages_.size() == capacity_) {
        finish(WANDirectError::transport);
        return false;
    }
    if (reader_ && messages_.empty())
        std::exchange(reader_, nullptr)(std::move(message));
    else
        messages_.push_back(std::move(message));
    return true;
}

void WANInbound::finish(WANFailure failure) {
    if (ending_)
        return;
    ending_ = std::move(failure);
    deliverSoon();
}

void WANInbound::abort(WANFailure failure) {
    messages_.clear();
    finish(std::move(failure));
}

void WANInbound::next(Completion<WANResult<Bytes>> done) {
    reader_ = std::move(done);
    deliverSoon();
}

void WANInbound::deliverSoon() {
    if (!reader_ || (messages_.empty() && !ending_))
        return;
    delivery_ = scheduler_.post([this] {
        const auto reader = std::exchange(reader_, nullptr);
        if (messages_.empty())
            return reader(wanFailure(*ending_));
        Bytes oldest = std::move(messages_.front());
        messages_.pop_front();
        reader(std::move(oldest));
    });
}

} // namespace velmor
