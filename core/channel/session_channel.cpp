#include "channel/session_channel.h"

#include "channel/envelope.h"
#include "channel/lane_rules.h"
#include "channel/take_front.h"

namespace velmor::core::channel {

SessionChannel::SessionChannel(std::unique_ptr<Handshake> handshake,
                               std::optional<Bytes> first_frame, std::string_view device_name)
    : handshake_(std::move(handshake)), device_name_(crypto::sanitize_device_name(device_name)) {
    if (first_frame)
        raw_outbound_.push_back(std::move(*first_frame));
}

Result<> SessionChannel::receive_bytes(ByteSpan input) {
    VELMOR_TRY(check_open());
    return close_on_failure(receive_frames(input));
}

Result<> SessionChannel::receive_frames(ByteSpan input) {
    while (!input.empty()) {
        const bool established = state_ == ChannelState::Established;
        const auto body = assembler_.next(input, established ? frame::max_record_body
                                                             : frame::max_handshake_body);
        VELMOR_TRY(body);
        if (!*body)
            break;
        const auto parsed = frame::parse(**body);
        VELMOR_TRY(parsed);
        VELMOR_TRY(std::visit([this](const auto& each) { return handle(each); }, *parsed));
    }
    return {};
}

Result<> SessionChannel::handle(const frame::HandshakeFrame& frame) {
    if (state_ == ChannelState::Established)
        return fail(VelmorError::UnexpectedHandshakeMessage);
    return apply_handshake_progress(handshake_->receive(frame.envelope));
}

Result<> SessionChannel::handle(const frame::RecordFrame& frame) {
    if (!cipher_)
        return fail(VelmorError::NotEstablished);
    auto payload = open_record(*cipher_, frame);
    VELMOR_TRY(payload);
    const RecordChannel lane = frame.header.lane;
    if (!frame.header.close && lane == RecordChannel::Control && consume_device_info(*payload))
        return {};
    if (state_ != ChannelState::Established)
        return fail(VelmorError::NotEstablished);
    if (frame.header.close) {
        if (!payload->empty())
            return fail(VelmorError::MalformedFrame);
        fail_closed();
        return {};
    }
    VELMOR_TRY(check_record(lane, *payload, /*receiving=*/true));
    events_.emplace_back(event::Record{lane, std::move(*payload)});
    return {};
}

bool SessionChannel::consume_device_info(ByteSpan payload) {
    if (handshake_->is_client() || payload.size() > max_record_payload)
        return false;
    const auto body = decode_body(payload);
    const auto* info = body ? std::get_if<wire::DeviceInfo>(&*body) : nullptr;
    if (info)
        peer_device_name_ = crypto::sanitize_device_name(info->name);
    return info != nullptr;
}

Result<> SessionChannel::apply_handshake_progress(Result<HandshakeProgress> progress) {
    VELMOR_TRY(progress);
    if (progress->await_authorization)
        state_ = ChannelState::AwaitingAuthorization;
    if (progress->outbound)
        raw_outbound_.push_back(std::move(*progress->outbound));
    if (progress->session)
        install_keys(std::move(*progress->session).into_session_keys());
    if (progress->sas)
        events_.emplace_back(event::PairingSas{std::move(*progress->sas)});
    if (state_ == ChannelState::Confirming && handshake_->is_mutually_confirmed()) {
        state_ = ChannelState::Established;
        events_.emplace_back(event::Established{});
    }
    return {};
}

void SessionChannel::install_keys(crypto::SessionKeys keys) {
    state_ = ChannelState::Confirming;
    if (handshake_->is_client())
        cipher_.emplace(keys.device_to_host, keys.host_to_device);
    else
        cipher_.emplace(keys.host_to_device, keys.device_to_host);

    // The name goes out at once, so that the host can show it beside the words. It is a courtesy,
    // and failing to seal it fails nothing else.
    if (!handshake_->peer_accepts_device_info())
        return;
    const Bytes info = encode_envelope(wire::DeviceInfo{.name = device_name_.value_or("")});
    if (auto sealed = encrypt_record(*cipher_, RecordChannel::Control, /*close=*/false, info))
        raw_outbound_.push_back(std::move(*sealed));
}

Result<> SessionChannel::confirm_pairing(bool confirmed) {
    VELMOR_TRY(check_open());
    return close_on_failure(apply_handshake_progress(handshake_->confirm(confirmed)));
}

Result<> SessionChannel::authorize_reconnect(const ReconnectDecision& decision) {
    VELMOR_TRY(check_open());
    return close_on_failure(apply_handshake_progress(handshake_->authorize_reconnect(decision)));
}

Result<> SessionChannel::send(RecordChannel lane, Bytes payload) {
    return send_record({.lane = lane, .payload = std::move(payload)});
}

Result<> SessionChannel::send_tracked(RecordChannel lane, Bytes payload, std::uint64_t token) {
    if (lane == RecordChannel::Keyframe || lane == RecordChannel::Patch)
        return fail(VelmorError::MalformedFrame);
    return send_record({.lane = lane, .token = token, .payload = std::move(payload)});
}

Result<> SessionChannel::send_reconnect(wire::Reconnect reconnect) {
    return send(RecordChannel::Control, encode_envelope(std::move(reconnect)));
}

Result<> SessionChannel::send_record(QueuedRecord record) {
    VELMOR_TRY(check_open());
    if (state_ != ChannelState::Established)
        return fail(VelmorError::NotEstablished);
    VELMOR_TRY(check_record(record.lane, record.payload, /*receiving=*/false));
    return records_.push(std::move(record));
}

Result<> SessionChannel::check_record(RecordChannel lane, ByteSpan payload, bool receiving) const {
    VELMOR_TRY(check_payload_size(payload.size()));
    const Direction direction =
        handshake_->is_client() == receiving ? Direction::HostToDevice : Direction::DeviceToHost;
    return lane == RecordChannel::Control ? validate_remote_control_payload(payload, direction)
                                          : validate_optional_body_lane(payload, lane, direction);
}

Result<std::optional<OutboundRecord>> SessionChannel::next_outbound_tracked() {
    if (auto raw = take_front(raw_outbound_))
        return OutboundRecord{.frame = std::move(*raw)};
    // Records are queued only while the channel is established.
    const auto record = records_.pop();
    if (!record)
        return std::nullopt;
    auto sealed = encrypt_record(*cipher_, record->lane, /*close=*/false, record->payload);
    if (!sealed) {
        fail_closed();
        return fail(sealed.error());
    }
    return OutboundRecord{.token = record->token, .frame = std::move(*sealed)};
}

Result<std::optional<Bytes>> SessionChannel::next_outbound() {
    auto next = next_outbound_tracked();
    VELMOR_TRY(next);
    if (!*next)
        return std::nullopt;
    return std::move((*next)->frame);
}

std::optional<ChannelEvent> SessionChannel::next_event() {
    return take_front(events_);
}

Result<> SessionChannel::close() {
    if (state_ == ChannelState::Closed)
        return {};
    if (state_ != ChannelState::Established)
        return close_on_failure(fail(VelmorError::NotEstablished));
    auto farewell = encrypt_record(*cipher_, RecordChannel::Control, /*close=*/true, {});
    fail_closed();
    VELMOR_TRY(farewell);
    raw_outbound_.push_back(std::move(*farewell));
    return {};
}

void SessionChannel::notify_transport_closed() {
    if (state_ != ChannelState::Closed)
        fail_closed();
}

void SessionChannel::fail_closed() {
    state_ = ChannelState::Closed;
    cipher_.reset();
    handshake_->clear_ephemeral_secrets();
    raw_outbound_.clear();
    records_.clear_record_queues();
    events_.assign(1, event::Closed{});
}

Result<> SessionChannel::check_open() const {
    if (state_ == ChannelState::Closed)
        return fail(VelmorError::ChannelClosed);
    return {};
}

Result<> SessionChannel::close_on_failure(Result<> outcome) {
    if (!outcome)
        fail_closed();
    return outcome;
}

} // namespace velmor::core::channel
