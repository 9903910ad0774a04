#include "wire/protocol_range.h"

#include "wire/tables.h"

#include <utility>

namespace velmor::core::wire {
namespace {

using Kind = ProtocolCompatibilityKind;

ProtocolCompatibility verdict_of(const Error& error) {
    const auto reason = error.incompatible_reason;
    const std::uint32_t min = error.supported_protocol_min;
    const std::uint32_t max = error.supported_protocol_max;
    ProtocolCompatibility verdict{
        .kind = Kind::Incompatible,
        .reason = is_named(reason) ? reason : IncompatibleReason::Unspecified,
        .peer_protocol_min = min,
        .peer_protocol_max = max,
        .peer_version = error.local_version,
        .maintenance_update_command = error.maintenance_update_command,
    };
    if (reason == IncompatibleReason::DaemonTooOld) {
        verdict.kind = Kind::DaemonTooOld;
        // The offer counts only if the service's own range shows that it is the older side.
        verdict.maintenance_update_supported =
            error.maintenance_update_supported && 1 <= min && min <= max && max < PROTOCOL_VERSION;
    } else if (reason == IncompatibleReason::AppTooOld) {
        verdict.kind = Kind::AppTooOld;
    }
    return verdict;
}

Kind kind_of(const HelloAck& ack) {
    const auto verdict = classify_advertised_protocol_range(ack.version, ack.supported_protocol_min,
                                                            ack.supported_protocol_max);
    if (!verdict)
        return Kind::Incompatible;
    switch (*verdict) {
    case AdvertisedRangeVerdict::Current:
        return ack.supported_protocol_min == 0 ? Kind::LegacyCompatible : Kind::Compatible;
    case AdvertisedRangeVerdict::BelowSupported:
        return Kind::DaemonTooOld;
    case AdvertisedRangeVerdict::AboveSupported:
        return Kind::AppTooOld;
    }
    std::unreachable();
}

} // namespace

std::expected<AdvertisedRangeVerdict, IncompatibleReason>
classify_advertised_protocol_range(std::uint32_t version, std::uint32_t min, std::uint32_t max) {
    if (min == 0 && max == 0) {
        if (version != PROTOCOL_VERSION)
            return std::unexpected(IncompatibleReason::ProtocolVersion);
    } else if (min == 0 || version < min || version > max) {
        return std::unexpected(IncompatibleReason::InvalidSupportedRange);
    }
    if (version == PROTOCOL_VERSION)
        return AdvertisedRangeVerdict::Current;
    return version < PROTOCOL_VERSION ? AdvertisedRangeVerdict::BelowSupported
                                      : AdvertisedRangeVerdict::AboveSupported;
}

std::optional<Frame> validate_hello(std::uint64_t in_reply_to, const Hello& hello) {
    const auto verdict = classify_advertised_protocol_range(
        hello.version, hello.supported_protocol_min, hello.supported_protocol_max);
    if (!verdict)
        return incompatible_error(in_reply_to, verdict.error(), "invalid protocol range");
    switch (*verdict) {
    case AdvertisedRangeVerdict::Current:
        return std::nullopt;
    case AdvertisedRangeVerdict::BelowSupported:
        return incompatible_error(in_reply_to, IncompatibleReason::AppTooOld,
                                  "client protocol range is too old");
    case AdvertisedRangeVerdict::AboveSupported:
        return incompatible_error(in_reply_to, IncompatibleReason::DaemonTooOld,
                                  "daemon protocol range is too old");
    }
    std::unreachable();
}

Frame incompatible_error(std::uint64_t in_reply_to, IncompatibleReason reason,
                         std::string message) {
    return {.body = Error{.in_reply_to = in_reply_to,
                          .code = ErrorCode::Incompatible,
                          .message = std::move(message),
                          .incompatible_reason = reason,
                          .supported_protocol_min = PROTOCOL_VERSION,
                          .supported_protocol_max = PROTOCOL_VERSION}};
}

ProtocolCompatibility handshake_compatibility(const std::optional<HelloAck>& hello_ack,
                                              const std::optional<Error>& error) {
    if (error && error->code == ErrorCode::Incompatible)
        return verdict_of(*error);
    if (!hello_ack)
        return {};
    return {.kind = kind_of(*hello_ack),
            .peer_protocol_min = hello_ack->supported_protocol_min,
            .peer_protocol_max = hello_ack->supported_protocol_max,
            .peer_version = hello_ack->daemon_version};
}

} // namespace velmor::core::wire
