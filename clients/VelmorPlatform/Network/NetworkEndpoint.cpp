#include "VelmorPlatform/Network/NetworkEndpoint.h"

#include <fmt/core.h>

namespace velmor {

std::string NetworkEndpoint::description() const {
    if (const auto* service = std::get_if<Service>(this))
        return fmt::format("{}.{}.{}", service->name, service->type, service->domain);
    const auto& [host, port] = std::get<HostPort>(*this);
    return host.contains(':') ? fmt::format("[{}]:{}", host, port)
                              : fmt::format("{}:{}", host, port);
}

} // namespace velmor
