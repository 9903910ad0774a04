// The input is tried as a typed code, as a QR text, and as a QR body with a good checksum.

#include "crypto/payload.h"

#include <cstdlib>

using namespace velmor::core;
using namespace velmor::core::crypto;

namespace {

void decode(std::string_view text) {
    const auto payload = PairingPayload::decode_qr(text, 0);
    if (!payload)
        return;
    const std::string canonical = payload->encode_qr().value();
    if (PairingPayload::decode_qr(canonical, 0).value().encode_qr() != canonical)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input(data, size);
    if (const auto code = ManualPairingCode::parse(text_of(input))) {
        if (ManualPairingCode::parse(code->display()).value().canonical() != code->canonical())
            std::abort();
    }
    decode(text_of(input));
    std::string text = "velmor1:";
    append_base64url(text, concatenate({input, qr_checksum(input)}));
    decode(text);
    return 0;
}
