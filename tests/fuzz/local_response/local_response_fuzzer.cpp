// Any bytes give a response or an error, and their canonical form gives the same.

#include "ffi/local_control.h"
#include "wire/codec.h"

#include <cstdlib>

using namespace velmor::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto response = ffi::decode_local_response({data, size});
    const auto message = wire::decode_message<wire::LocalResponse>({data, size});
    if (!message) {
        if (response)
            std::abort();
        return 0;
    }
    const auto again = ffi::decode_local_response(wire::encode_message(*message));
    if (again.has_value() != response.has_value() || (again && *again != *response))
        std::abort();
    return 0;
}
