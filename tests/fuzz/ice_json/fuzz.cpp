// Reads the input as an ICE configuration and as a trickle candidate. Whatever is accepted must
// survive being written and read again.

#include "VelmorKit/Link/Relay/WANSignalingMessage.h"

#include <cstdlib>

using namespace velmor;
using namespace velmor::WANSignalingMessage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan json(data, size);

    if (const auto configuration = decodeConfiguration(encode(Kind::iceConfiguration, json))) {
        std::ignore = validatedServers(*configuration, dateFromUnixSeconds(1'800'000'000));
        // Writing spells out absent credentials, which may take a message over the limit.
        const Bytes written = encodeConfiguration(*configuration);
        if (written.size() <= largest && decodeConfiguration(written).value() != *configuration)
            std::abort();
    }

    WANTrickleBudget first;
    WANTrickleBudget second;
    if (const auto candidate = decodeCandidate(encode(Kind::trickleCandidate, json), first)) {
        if (decodeCandidate(encodeCandidate(*candidate), second).value() != *candidate)
            std::abort();
    }
    return 0;
}
