#pragma once

#include "base/error.h"
#include "ffi/guards/media/running_digest.h"
#include "ffi/guards/media/transfer.h"
#include "ffi/records.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace velmor::core::ffi {

/// One attempt to download an asset, chunk by chunk. The caller keeps only the chunks that are
/// accepted, and publishes the file only once the status is `Complete`.
class ClientMediaRead {
public:
    /// Refuses an incomplete route and an asset that is unavailable, malformed or too large.
    static FfiResult<std::shared_ptr<ClientMediaRead>> create(MediaRoute route, ChatAsset asset);

    MediaTransferStatus status() const;

    FfiResult<MediaRead> prepare_read();

    /// Records, once, the nonzero sequence of the frame that carried the prepared read.
    FfiResult<> record_request(std::uint64_t sequence);

    /// Returns whether `chunk` is the next piece. A last one that does not lead to the asset's
    /// digest fails the attempt; any other refusal changes nothing.
    bool accept_chunk(const MediaChunk& chunk);
    bool accept_error(const ErrorFrame& error);

    /// An unfinished attempt becomes unknown.
    void disconnect();

private:
    ClientMediaRead(MediaRoute route, ChatAsset asset);

    const MediaRoute route_;
    const ChatAsset asset_;

    mutable std::mutex mutex_;
    Transfer transfer_;
    std::uint64_t offset_ = 0;
    RunningDigest digest_;
};

} // namespace velmor::core::ffi
