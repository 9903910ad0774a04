#include "ffi/guards/media_upload.h"

#include "ffi/guards/checks.h"

#include <algorithm>
#include <utility>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_upload_id_bytes = 128;

bool valid_upload_id(std::string_view id) {
    return is_filled(id, max_upload_id_bytes) && std::ranges::all_of(id, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

} // namespace

FfiResult<std::shared_ptr<ClientMediaUpload>>
ClientMediaUpload::create(MediaRoute route, std::string upload_id, std::string name,
                          std::string mime_type, std::uint64_t size) {
    if (!valid_media_route(route) || !valid_upload_id(upload_id) ||
        !valid_file(name, mime_type, size))
        return invalid_input;
    return std::shared_ptr<ClientMediaUpload>(
        new ClientMediaUpload({.route = std::move(route),
                               .upload_id = std::move(upload_id),
                               .name = std::move(name),
                               .mime_type = std::move(mime_type),
                               .size = size}));
}

MediaTransferStatus ClientMediaUpload::status() const {
    const std::lock_guard lock(mutex_);
    return transfer_.status();
}

std::uint64_t ClientMediaUpload::offset() const {
    const std::lock_guard lock(mutex_);
    return offset_;
}

FfiResult<MediaUploadStart> ClientMediaUpload::prepare_start() {
    const std::lock_guard lock(mutex_);
    if (stage_ != Stage::Start)
        return invalid_input;
    VELMOR_TRY(transfer_.prepare());
    return start_;
}

FfiResult<MediaUploadChunk> ClientMediaUpload::prepare_chunk(Bytes bytes) {
    const std::lock_guard lock(mutex_);
    if (bytes.empty() || bytes.size() > max_media_chunk_bytes || stage_ != Stage::Chunk ||
        bytes.size() > start_.size - offset_)
        return invalid_input;
    VELMOR_TRY(transfer_.prepare());
    // No chunk is ever sent twice, so the digest takes each byte of the file exactly once.
    digest_.update(bytes);
    chunk_len_ = bytes.size();
    return MediaUploadChunk{
        .upload_id = start_.upload_id, .offset = offset_, .bytes = std::move(bytes)};
}

FfiResult<MediaUploadFinish> ClientMediaUpload::prepare_finish() {
    const std::lock_guard lock(mutex_);
    if (stage_ != Stage::Chunk || offset_ != start_.size)
        return invalid_input;
    VELMOR_TRY(transfer_.prepare());
    stage_ = Stage::Finish;
    return MediaUploadFinish{.upload_id = start_.upload_id, .sha256 = digest_.value()};
}

FfiResult<> ClientMediaUpload::record_request(std::uint64_t sequence) {
    const std::lock_guard lock(mutex_);
    return transfer_.record_request(sequence);
}

bool ClientMediaUpload::accept_ack(const Ack& ack) {
    const std::lock_guard lock(mutex_);
    if (!transfer_.awaits(ack.in_reply_to) || !names_only(ack, start_.route->pane_id) ||
        stage_ == Stage::Finish)
        return false;
    offset_ += std::exchange(chunk_len_, 0);
    stage_ = Stage::Chunk;
    transfer_.settle(MediaTransferStatus::Ready);
    return true;
}

std::optional<ChatAsset> ClientMediaUpload::accept_stored(MediaStored stored) {
    const std::lock_guard lock(mutex_);
    if (!transfer_.awaits(stored.in_reply_to) || stage_ != Stage::Finish ||
        !is_uploaded_file(stored))
        return std::nullopt;
    transfer_.settle(MediaTransferStatus::Complete);
    return std::move(stored.asset);
}

bool ClientMediaUpload::accept_error(const ErrorFrame& error) {
    const std::lock_guard lock(mutex_);
    return transfer_.accept_error(error);
}

void ClientMediaUpload::disconnect() {
    const std::lock_guard lock(mutex_);
    transfer_.disconnect();
}

bool ClientMediaUpload::is_uploaded_file(const MediaStored& stored) const {
    if (stored.route != start_.route || !stored.asset || !valid_asset(*stored.asset))
        return false;
    // A terminal knows the file by its path alone.
    if (start_.route->attachment_id != 0 &&
        !(stored.host_path.starts_with('/') && valid_text(stored.host_path)))
        return false;
    return stored.asset->size == start_.size && stored.asset->mime_type == start_.mime_type &&
           stored.asset->sha256 == digest_.value();
}

} // namespace velmor::core::ffi
