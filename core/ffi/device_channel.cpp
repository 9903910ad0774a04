#include "ffi/device_channel.h"

#include "channel/start.h"

namespace velmor::core::ffi {
namespace {

// A lane converts by its number.
static_assert(static_cast<int>(RecordChannel::Control) ==
                  static_cast<int>(channel::RecordChannel::Control) &&
              static_cast<int>(RecordChannel::File) ==
                  static_cast<int>(channel::RecordChannel::File));

template <class T>
FfiResult<T> exported(Result<T> result) {
    if (!result)
        return std::unexpected(to_ffi_error(result.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

channel::SharedSigner signer_of(const std::shared_ptr<DeviceIdentity>& identity) {
    return {identity, &identity->signer()};
}

DeviceChannel::Created wrap(const crypto::DeviceId& id, Result<channel::SessionChannel> session) {
    if (!session)
        return std::unexpected(to_ffi_error(session.error()));
    return std::make_shared<DeviceChannel>(id, std::move(*session));
}

struct ExportEvent {
    DeviceChannelEvent operator()(channel::event::PairingSas&& event) const {
        return DeviceChannelEvent::PairingSas{{event.sas.words.begin(), event.sas.words.end()}};
    }
    DeviceChannelEvent operator()(channel::event::Established) const {
        return DeviceChannelEvent::Established{};
    }
    DeviceChannelEvent operator()(channel::event::Record&& event) const {
        return DeviceChannelEvent::Record{static_cast<RecordChannel>(event.lane),
                                          std::move(event.payload)};
    }
    DeviceChannelEvent operator()(channel::event::Closed) const {
        return DeviceChannelEvent::Closed{};
    }
};

} // namespace

DeviceChannel::Created
DeviceChannel::pair_with_qr_payload(const std::shared_ptr<DeviceIdentity>& identity,
                                    std::string_view encoded, const Bytes& device_id,
                                    std::uint64_t now_unix_seconds, std::string_view device_name) {
    const auto id = crypto::DeviceId::from_bytes(device_id);
    if (!id)
        return std::unexpected(FfiError::InvalidInput);
    auto payload = exported(crypto::PairingPayload::decode_qr(encoded, now_unix_seconds));
    VELMOR_TRY(payload);
    const crypto::IdentityPublicKey host = payload->host_identity_public_key;
    auto credentials = std::move(*payload).into_session_credentials();
    return wrap(*id, channel::new_pairing_client_for_device_with_signer(
                         signer_of(identity), host, credentials.pairing_id,
                         std::move(credentials.one_time_secret), *id, device_name));
}

DeviceChannel::Created
DeviceChannel::pair_with_manual_code(const std::shared_ptr<DeviceIdentity>& identity,
                                     std::string_view code, const Bytes& device_id,
                                     std::uint64_t now_unix_ms) {
    const auto id = crypto::DeviceId::from_bytes(device_id);
    if (!id)
        return std::unexpected(FfiError::InvalidInput);
    const auto parsed = exported(crypto::ManualPairingCode::parse(code));
    VELMOR_TRY(parsed);
    return wrap(*id, channel::new_pairing_client_for_manual_code_with_signer(
                         signer_of(identity), *parsed, *id, now_unix_ms));
}

DeviceChannel::Created DeviceChannel::reconnect(const std::shared_ptr<DeviceIdentity>& identity,
                                                const Bytes& host_identity_public_key,
                                                const Bytes& device_id,
                                                std::string_view device_name) {
    const auto host = crypto::IdentityPublicKey::from_bytes(host_identity_public_key);
    const auto id = crypto::DeviceId::from_bytes(device_id);
    if (!host || !id)
        return std::unexpected(FfiError::InvalidInput);
    return wrap(*id, channel::new_reconnect_client_with_signer(signer_of(identity), *host, *id,
                                                               device_name));
}

FfiResult<> DeviceChannel::receive_bytes(ByteSpan bytes) {
    const std::scoped_lock lock(mutex_);
    return exported(session_.receive_bytes(bytes));
}

FfiResult<std::optional<Bytes>> DeviceChannel::next_outbound() {
    const std::scoped_lock lock(mutex_);
    return exported(session_.next_outbound());
}

std::optional<DeviceChannelEvent> DeviceChannel::next_event() {
    const std::scoped_lock lock(mutex_);
    auto event = session_.next_event();
    if (!event)
        return std::nullopt;
    return std::visit(ExportEvent{}, std::move(*event));
}

FfiResult<> DeviceChannel::send(RecordChannel logical_channel, Bytes payload) {
    const std::scoped_lock lock(mutex_);
    return exported(
        session_.send(static_cast<channel::RecordChannel>(logical_channel), std::move(payload)));
}

FfiResult<> DeviceChannel::confirm_pairing(bool confirmed) {
    const std::scoped_lock lock(mutex_);
    return exported(session_.confirm_pairing(confirmed));
}

std::optional<DeviceCredential> DeviceChannel::credential() const {
    const std::scoped_lock lock(mutex_);
    const auto host = session_.peer_identity();
    if (session_.state() != channel::ChannelState::Established || !host)
        return std::nullopt;
    return DeviceCredential{.host_identity_public_key = crypto::to_bytes(host->bytes()),
                            .device_id = crypto::to_bytes(device_id_.bytes)};
}

} // namespace velmor::core::ffi
