#include "ffi/guards/registration.h"

#include "base/bytes.h"
#include "ffi/guards/checks.h"

#include <algorithm>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_device_token_bytes = 256;
constexpr std::size_t max_activity_token_bytes = 512;
constexpr std::size_t min_start_token_bytes = 16;
constexpr std::size_t max_start_token_bytes = 256;
constexpr std::size_t max_activity_id_bytes = 256;
constexpr std::size_t max_environment_bytes = 16;
constexpr std::size_t display_key_bytes = 32;

/// Only a registration that is `enabled` has to be usable; any other merely has to be bounded.
bool valid_delivery(ByteSpan display_key, std::string_view environment, bool enabled) {
    if (!enabled)
        return display_key.size() <= display_key_bytes &&
               environment.size() <= max_environment_bytes;
    return display_key.size() == display_key_bytes &&
           std::ranges::any_of(display_key, [](std::uint8_t byte) { return byte != 0; }) &&
           (environment == "sandbox" || environment == "production");
}

} // namespace

FfiResult<RegisterPush> ClientRegistration::prepare_push(RegisterPush request) {
    if (request.apns_token.size() > max_device_token_bytes ||
        (request.enabled && request.apns_token.empty()) ||
        !valid_delivery(request.display_public_key, request.environment, request.enabled))
        return invalid_input;
    VELMOR_TRY(prepare());
    return request;
}

FfiResult<RegisterActivity> ClientRegistration::prepare_activity(RegisterActivity request) {
    const bool enabled = !request.apns_token.empty();
    if (!request.route || !valid_route(*request.route) ||
        !is_identifier(request.activity_id, max_activity_id_bytes) ||
        request.apns_token.size() > max_activity_token_bytes ||
        !valid_delivery(request.display_public_key, request.environment, enabled))
        return invalid_input;
    VELMOR_TRY(prepare());
    return request;
}

FfiResult<RegisterActivityStart>
ClientRegistration::prepare_activity_start(RegisterActivityStart request) {
    const std::size_t token_bytes = request.push_to_start_token.size();
    if (token_bytes > max_start_token_bytes ||
        (request.enabled && token_bytes < min_start_token_bytes) ||
        !valid_delivery(request.display_public_key, request.environment, request.enabled))
        return invalid_input;
    VELMOR_TRY(prepare());
    return request;
}

FfiResult<> ClientRegistration::prepare() {
    const std::lock_guard lock(mutex_);
    if (registration_.is_open())
        return invalid_input;
    registration_ = {.status = RegistrationStatus::Prepared};
    return {};
}

FfiResult<> ClientRegistration::record_request(std::uint64_t sequence) {
    const std::lock_guard lock(mutex_);
    if (sequence == 0 || registration_.status != RegistrationStatus::Prepared)
        return invalid_input;
    registration_ = {.sequence = sequence, .status = RegistrationStatus::Pending};
    return {};
}

bool ClientRegistration::accept_ack(const Ack& ack) {
    const std::lock_guard lock(mutex_);
    if (registration_.sequence != ack.in_reply_to || !names_only(ack, ""))
        return false;
    registration_ = {.status = RegistrationStatus::Confirmed};
    return true;
}

bool ClientRegistration::accept_error(const ErrorFrame& error) {
    const std::lock_guard lock(mutex_);
    if (registration_.sequence != error.in_reply_to)
        return false;
    registration_ = {.status = proves_refusal(error.code) ? RegistrationStatus::Refused
                                                          : RegistrationStatus::Unknown,
                     .failure_code = error.code};
    return true;
}

void ClientRegistration::disconnect() {
    const std::lock_guard lock(mutex_);
    if (registration_.is_open())
        registration_ = {.status = RegistrationStatus::Unknown,
                         .failure_code = ErrorCode::OutcomeUnknown};
}

RegistrationStatus ClientRegistration::status() const {
    const std::lock_guard lock(mutex_);
    return registration_.status;
}

ErrorCode ClientRegistration::failure_code() const {
    const std::lock_guard lock(mutex_);
    return registration_.failure_code;
}

} // namespace velmor::core::ffi
