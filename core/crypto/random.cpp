#include "crypto/random.h"

#include <sys/random.h>

namespace velmor::core::crypto {

Result<> system_random(std::span<std::uint8_t> out) {
    constexpr std::size_t most_in_one_call = 256;
    while (!out.empty()) {
        const std::size_t size = std::min(out.size(), most_in_one_call);
        if (::getentropy(out.data(), size) != 0)
            return fail(VelmorError::RandomnessFailed);
        out = out.subspan(size);
    }
    return {};
}

} // namespace velmor::core::crypto
