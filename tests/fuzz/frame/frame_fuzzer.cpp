// Any bytes give a frame or an error, and a frame survives being encoded and decoded again, both as
// a wire message and as a record.

#include "ffi/frames.h"
#include "wire/codec.h"

#include <cstdlib>

using namespace velmor::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto frame = wire::decode_message<wire::Frame>({data, size})) {
        const auto again = wire::decode_message<wire::Frame>(wire::encode_message(*frame));
        if (!again || *again != *frame)
            std::abort();
    }
    if (const auto frame = ffi::decode_frame({data, size})) {
        const auto again = ffi::decode_frame(ffi::encode_frame(*frame));
        if (!again || *again != *frame)
            std::abort();
    }
    return 0;
}
