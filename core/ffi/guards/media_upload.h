#pragma once

#include "base/bytes.h"
#include "base/error.h"
#include "ffi/guards/media/running_digest.h"
#include "ffi/guards/media/transfer.h"
#include "ffi/records.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmor::core::ffi {

/// One attempt to upload a file: its start, its chunks in order and its finish, each answered
/// before the next is prepared. Another attempt needs a new object and a new upload id.
class ClientMediaUpload {
public:
    /// Refuses an incomplete route, a malformed id, name or type, and a file that is too large.
    static FfiResult<std::shared_ptr<ClientMediaUpload>>
    create(MediaRoute route, std::string upload_id, std::string name, std::string mime_type,
           std::uint64_t size);

    MediaTransferStatus status() const;

    /// The bytes that the host has acknowledged.
    std::uint64_t offset() const;

    FfiResult<MediaUploadStart> prepare_start();
    FfiResult<MediaUploadChunk> prepare_chunk(Bytes bytes);
    FfiResult<MediaUploadFinish> prepare_finish();

    /// Records, once, the nonzero sequence of the frame that carried the prepared request.
    FfiResult<> record_request(std::uint64_t sequence);

    /// Returns whether `ack` answered the start or a chunk. It never settles the finish.
    bool accept_ack(const Ack& ack);

    /// Settles the finish and gives the asset, if the host stored exactly what was sent.
    std::optional<ChatAsset> accept_stored(MediaStored stored);
    bool accept_error(const ErrorFrame& error);

    /// An unfinished attempt becomes unknown.
    void disconnect();

private:
    enum class Stage : std::uint8_t { Start, Chunk, Finish };

    explicit ClientMediaUpload(MediaUploadStart start) : start_(std::move(start)) {}

    bool is_uploaded_file(const MediaStored& stored) const;

    /// The route and the file's description. The route is always present.
    const MediaUploadStart start_;

    mutable std::mutex mutex_;
    Transfer transfer_;
    Stage stage_ = Stage::Start;
    std::uint64_t offset_ = 0;
    /// Of the chunk that is outstanding.
    std::uint64_t chunk_len_ = 0;
    RunningDigest digest_;
};

} // namespace velmor::core::ffi
