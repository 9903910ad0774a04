#include "ffi/guards/media_read.h"

#include "ffi/guards/checks.h"

#include <algorithm>

namespace velmor::core::ffi {

FfiResult<std::shared_ptr<ClientMediaRead>> ClientMediaRead::create(MediaRoute route,
                                                                    ChatAsset asset) {
    if (!valid_media_route(route) || !valid_asset(asset))
        return invalid_input;
    return std::shared_ptr<ClientMediaRead>(
        new ClientMediaRead(std::move(route), std::move(asset)));
}

ClientMediaRead::ClientMediaRead(MediaRoute route, ChatAsset asset)
    : route_(std::move(route)), asset_(std::move(asset)) {}

MediaTransferStatus ClientMediaRead::status() const {
    const std::lock_guard lock(mutex_);
    return transfer_.status();
}

FfiResult<MediaRead> ClientMediaRead::prepare_read() {
    const std::lock_guard lock(mutex_);
    VELMOR_TRY(transfer_.prepare());
    // Even an empty asset is read, and a read asks for at least one byte.
    const auto count = std::clamp<std::uint64_t>(asset_.size - offset_, 1, max_media_chunk_bytes);
    return MediaRead{.route = route_,
                     .asset_id = asset_.asset_id,
                     .offset = offset_,
                     .count = static_cast<std::uint32_t>(count)};
}

FfiResult<> ClientMediaRead::record_request(std::uint64_t sequence) {
    const std::lock_guard lock(mutex_);
    return transfer_.record_request(sequence);
}

bool ClientMediaRead::accept_chunk(const MediaChunk& chunk) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t end = offset_ + chunk.bytes.size();
    if (!transfer_.awaits(chunk.in_reply_to) || chunk.asset_id != asset_.asset_id ||
        chunk.bytes.size() > max_media_chunk_bytes || chunk.offset != offset_ ||
        end > asset_.size || chunk.eof != (end == asset_.size) ||
        (chunk.bytes.empty() && !chunk.eof))
        return false;

    digest_.update(chunk.bytes);
    offset_ = end;
    if (!chunk.eof) {
        transfer_.settle(MediaTransferStatus::Ready);
        return true;
    }
    const bool intact = digest_.value() == asset_.sha256;
    transfer_.settle(intact ? MediaTransferStatus::Complete : MediaTransferStatus::Failed);
    return intact;
}

bool ClientMediaRead::accept_error(const ErrorFrame& error) {
    const std::lock_guard lock(mutex_);
    return transfer_.accept_error(error);
}

void ClientMediaRead::disconnect() {
    const std::lock_guard lock(mutex_);
    transfer_.disconnect();
}

} // namespace velmor::core::ffi
