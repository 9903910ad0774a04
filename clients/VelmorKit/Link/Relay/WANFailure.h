#pragma once

#include "VelmorPlatform/Variant.h"

#include <expected>
#include <string>

namespace velmor {

enum class WANDirectError {
    /// Bad arguments, or an ICE configuration that is not acceptable.
    invalidConfiguration,
    /// A malformed, oversized or unexpected message.
    transport,
    disconnected,
    openingFailed,
};

struct WANFailureCases {
    /// The signaling socket was closed from this side.
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    /// The JSON of a message does not have the expected shape.
    struct Decoding {
        bool operator==(const Decoding&) const = default;
    };

    /// The web socket or the WebRTC implementation failed, in its own words.
    struct Platform {
        std::string reason;
        bool operator==(const Platform&) const = default;
    };
};

/// Why a step of the relay failed.
struct WANFailure : Union<WANFailureCases, WANDirectError, WANFailureCases::Cancelled,
                          WANFailureCases::Decoding, WANFailureCases::Platform> {
    using Union::Union;
};

template <class T = void>
using WANResult = std::expected<T, WANFailure>;

inline std::unexpected<WANFailure> wanFailure(WANFailure failure) {
    return std::unexpected(std::move(failure));
}

} // namespace velmor
