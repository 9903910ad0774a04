#pragma once

#include "base/error.h"
#include "ffi/records.h"

#include <cstdint>
#include <optional>

namespace velmor::core::ffi {

inline constexpr std::size_t max_media_chunk_bytes = 65'536;

/// The run of requests that moves one file, each answered before the next is made. Once it is
/// complete, failed or unknown, nothing more can be prepared.
class Transfer {
public:
    MediaTransferStatus status() const { return status_; }

    /// Reserves the next request.
    FfiResult<> prepare();
    FfiResult<> record_request(std::uint64_t sequence);

    /// Whether a reply to `sequence` answers the outstanding request.
    bool awaits(std::uint64_t sequence) const { return pending_sequence_ == sequence; }

    /// Retires the outstanding request and goes on to `status`.
    void settle(MediaTransferStatus status);

    bool accept_error(const ErrorFrame& error);
    void disconnect();

private:
    MediaTransferStatus status_ = MediaTransferStatus::Ready;
    /// Present exactly while the status is `Pending`.
    std::optional<std::uint64_t> pending_sequence_;
};

} // namespace velmor::core::ffi
