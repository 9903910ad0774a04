#pragma once

#include "VelmorPlatform/Variant.h"

#include <cstdint>
#include <string>

namespace velmor {

struct NetworkEndpointCases {
    /// A DNS-SD service instance. It is resolved to addresses when it is dialled.
    struct Service {
        std::string name;
        /// As in "_velmor._tcp".
        std::string type;
        /// As in "local".
        std::string domain;
        bool operator==(const Service&) const = default;
    };

    struct HostPort {
        /// A name or an address. An IPv6 address has no brackets and keeps its "%scope".
        std::string host;
        std::uint16_t port = 0;
        bool operator==(const HostPort&) const = default;
    };
};

/// Something that can be dialled.
struct NetworkEndpoint
    : Union<NetworkEndpointCases, NetworkEndpointCases::Service, NetworkEndpointCases::HostPort> {
    using Union::Union;

    /// A stable text that tells endpoints apart: "name.type.domain", "host:port" or "[host]:port".
    std::string description() const;
};

} // namespace velmor
