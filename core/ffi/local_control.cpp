#include "ffi/local_control.h"

#include "ffi/conversion.h"
#include "wire/bounds.h"
#include "wire/codec.h"

#include <utility>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t header_length = 4;
constexpr std::size_t devices_max = 256;
constexpr std::size_t sas_words_max = 8;

constexpr std::unexpected invalid_input{FfiError::InvalidInput};

namespace local_control {

/// The request behind its length, in one allocation.
Result<Bytes> encode_frame(const wire::LocalRequest& request) {
    const std::size_t length = wire::encoded_length(request);
    if (length > LOCAL_FRAME_MAX)
        return fail({.kind = VelmorError::WireBodyBound, .bound = "local control frame length"});
    Bytes frame;
    frame.reserve(header_length + length);
    for (const int shift : {24, 16, 8, 0})
        frame.push_back(static_cast<std::uint8_t>(length >> shift));
    wire::encode_fields(request, frame);
    return frame;
}

} // namespace local_control

FfiResult<LocalResponseBody> response_body(wire::LocalStatus& status) {
    if (!status.snapshot || status.devices.size() > devices_max)
        return invalid_input;
    if (const auto bounded = wire::validate_catalog_snapshot(*status.snapshot); !bounded)
        return std::unexpected(to_ffi_error(bounded.error()));
    LocalResponseBody::Status body{.snapshot = from_wire(std::move(*status.snapshot)),
                                   .engines_pending = status.engines_pending,
                                   .usage_pending = status.usage_pending};
    body.devices.reserve(status.devices.size());
    for (wire::LocalDevice& device : status.devices)
        body.devices.push_back(from_wire(std::move(device)));
    return body;
}

FfiResult<LocalResponseBody> response_body(wire::LocalPairOffer& offer) {
    if (offer.sas_words.size() > sas_words_max)
        return invalid_input;
    return LocalResponseBody::PairOffer{.offer = from_wire(std::move(offer))};
}

FfiResult<LocalResponseBody> response_body(wire::LocalOutcome& outcome) {
    return LocalResponseBody::Outcome{.op = std::move(outcome.op),
                                      .outcome = std::move(outcome.outcome)};
}

FfiResult<LocalResponseBody> response_body(wire::Error& refusal) {
    ErrorFrame error = from_wire(std::move(refusal));
    return LocalResponseBody::Refused{.code = error.code, .message = std::move(error.message)};
}

} // namespace

FfiResult<Bytes> encode_local_request(std::uint64_t id, LocalRequestBody body) {
    auto frame = local_control::encode_frame({.id = id, .body = to_wire(std::move(body))});
    if (!frame)
        return std::unexpected(to_ffi_error(frame.error()));
    return std::move(*frame);
}

FfiResult<std::uint32_t> local_frame_length(ByteSpan header) {
    if (header.size() != header_length)
        return invalid_input;
    std::uint32_t length = 0;
    for (const std::uint8_t byte : header)
        length = length << 8 | byte;
    if (length == 0 || length > LOCAL_FRAME_MAX)
        return invalid_input;
    return length;
}

FfiResult<LocalResponse> decode_local_response(ByteSpan payload) {
    auto response = wire::decode_message<wire::LocalResponse>(payload);
    if (!response || !response->body)
        return invalid_input;
    auto body = std::visit([](auto& message) { return response_body(message); }, *response->body);
    VELMOR_TRY(body);
    return LocalResponse{.in_reply_to = response->in_reply_to, .body = std::move(*body)};
}

} // namespace velmor::core::ffi
