#pragma once

#include "channel/session_channel.h"
#include "ffi/device_identity.h"
#include "ffi/records.h"

#include <mutex>

namespace velmor::core::ffi {

/// The device's end of the encrypted channel, for any thread. It starts with its first frame
/// queued. A refused `send` changes nothing; after any other failure it stays closed.
class DeviceChannel {
public:
    using Created = FfiResult<std::shared_ptr<DeviceChannel>>;

    /// All three keep `identity` alive, and refuse a `device_id` of another length than 16 bytes
    /// with `InvalidInput`.
    static Created pair_with_qr_payload(const std::shared_ptr<DeviceIdentity>& identity,
                                        std::string_view encoded, const Bytes& device_id,
                                        std::uint64_t now_unix_seconds,
                                        std::string_view device_name);
    static Created pair_with_manual_code(const std::shared_ptr<DeviceIdentity>& identity,
                                         std::string_view code, const Bytes& device_id,
                                         std::uint64_t now_unix_ms);
    static Created reconnect(const std::shared_ptr<DeviceIdentity>& identity,
                             const Bytes& host_identity_public_key, const Bytes& device_id,
                             std::string_view device_name);

    DeviceChannel(const crypto::DeviceId& device_id, channel::SessionChannel session)
        : device_id_(device_id), session_(std::move(session)) {}

    FfiResult<> receive_bytes(ByteSpan bytes);
    FfiResult<std::optional<Bytes>> next_outbound();
    std::optional<DeviceChannelEvent> next_event();
    FfiResult<> send(RecordChannel logical_channel, Bytes payload);
    FfiResult<> confirm_pairing(bool confirmed);

    /// What a reconnect needs. Present only while the channel is established.
    std::optional<DeviceCredential> credential() const;

private:
    const crypto::DeviceId device_id_;
    mutable std::mutex mutex_;
    channel::SessionChannel session_;
};

} // namespace velmor::core::ffi
