#include "ffi/guards/media/transfer.h"

#include "ffi/guards/checks.h"

namespace velmor::core::ffi {

FfiResult<> Transfer::prepare() {
    if (status_ != MediaTransferStatus::Ready)
        return invalid_input;
    status_ = MediaTransferStatus::Prepared;
    return {};
}

FfiResult<> Transfer::record_request(std::uint64_t sequence) {
    if (sequence == 0 || status_ != MediaTransferStatus::Prepared)
        return invalid_input;
    status_ = MediaTransferStatus::Pending;
    pending_sequence_ = sequence;
    return {};
}

void Transfer::settle(MediaTransferStatus status) {
    status_ = status;
    pending_sequence_.reset();
}

bool Transfer::accept_error(const ErrorFrame& error) {
    if (!awaits(error.in_reply_to))
        return false;
    settle(proves_refusal(error.code) ? MediaTransferStatus::Failed : MediaTransferStatus::Unknown);
    return true;
}

void Transfer::disconnect() {
    if (status_ != MediaTransferStatus::Complete && status_ != MediaTransferStatus::Failed)
        settle(MediaTransferStatus::Unknown);
}

} // namespace velmor::core::ffi
