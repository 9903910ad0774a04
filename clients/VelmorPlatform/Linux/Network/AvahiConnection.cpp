#include "VelmorPlatform/Linux/Network/AvahiConnection.h"

#include "VelmorPlatform/Log.h"

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <net/if.h>

namespace velmor {
namespace {

constexpr Logger logger("network");

bool isLinkLocal(const AvahiAddress& address) {
    const auto* bytes = address.data.ipv6.address;
    return address.proto == AVAHI_PROTO_INET6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

/// One resolution; destroying it frees Avahi's resolver and drops the result.
class Resolution {
public:
    Resolution(Scheduler& scheduler, Completion<ServiceResolution> done)
        : scheduler_(scheduler), done_(std::move(done)) {}
    ~Resolution() {
        if (resolver_)
            avahi_service_resolver_free(resolver_);
    }

    void begin(AvahiClient* client, const NetworkEndpointCases::Service& service) {
        resolver_ = avahi_service_resolver_new(
            client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service.name.c_str(), service.type.c_str(),
            service.domain.c_str(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), found, this);
        if (!resolver_)
            finish(std::unexpected(avahi_strerror(avahi_client_errno(client))));
    }

    void finish(ServiceResolution result) {
        if (!done_)
            return;
        // Avahi may call while the resolver is being made; the result always comes on a later turn.
        turn_ = scheduler_.post(
            [done = std::exchange(done_, nullptr), result = std::move(result)] { done(result); });
    }

private:
    static void found(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                      AvahiResolverEvent event, const char*, const char*, const char*,
                      const char* host, const AvahiAddress* address, std::uint16_t port,
                      AvahiStringList*, AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<Resolution*>(context);
        if (event != AVAHI_RESOLVER_FOUND || !address) {
            return self->finish(std::unexpected(
                avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)))));
        }
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        std::string numeric = text;
        char name[IF_NAMESIZE] = {};
        if (isLinkLocal(*address) && ::if_indextoname(interface, name))
            numeric += std::string("%") + name;
        logger.debug("service_resolved host={} address={} port={}", host ? host : "", numeric,
                     port);
        self->finish(std::vector{NetworkEndpointCases::HostPort{numeric, port}});
    }

    Scheduler& scheduler_;
    Completion<ServiceResolution> done_;
    AvahiServiceResolver* resolver_ = nullptr;
    Task turn_;
};

} // namespace

AvahiConnection::AvahiConnection(Scheduler& scheduler) : scheduler_(scheduler), poll_(scheduler) {
    connect();
}

AvahiConnection::~AvahiConnection() {
    if (client_)
        avahi_client_free(client_);
}

void AvahiConnection::connect() {
    int error = 0;
    // Without NO_FAIL a missing daemon fails the client, and a browser made again at once fails
    // again at once.
    client_ = avahi_client_new(
        poll_.get(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient* client, AvahiClientState state, void* context) {
            auto* self = static_cast<AvahiConnection*>(context);
            self->client_ = client;
            self->stateChanged(state);
        },
        this, &error);
    if (!client_) {
        logger.error("dns_sd_client_unavailable error={}", avahi_strerror(error));
        retry_ = scheduler_.after(retryDelay, [this] { connect(); });
    }
}

void AvahiConnection::stateChanged(AvahiClientState state) {
    logger.debug("dns_sd_client_state state={}", static_cast<int>(state));
    const bool wasRunning = isRunning_;
    isRunning_ = state == AVAHI_CLIENT_S_RUNNING || state == AVAHI_CLIENT_S_REGISTERING ||
                 state == AVAHI_CLIENT_S_COLLISION;
    if (state == AVAHI_CLIENT_FAILURE) {
        // Only a failure that NO_FAIL can't ride out comes here; a new client starts over.
        logger.error("dns_sd_client_failed error={}", avahi_strerror(avahi_client_errno(client_)));
        // The client frees its browsers with it, so their owners hear of it first.
        retry_ = scheduler_.post([this] {
            report_.cancel();
            const auto alive = lifetime_.watch();
            tellListeners();
            if (!alive)
                return;
            avahi_client_free(std::exchange(client_, nullptr));
            connect();
        });
        return;
    }
    if (wasRunning != isRunning_ && !report_.isPending())
        report_ = scheduler_.post([this] { tellListeners(); });
}

void AvahiConnection::tellListeners() {
    const auto alive = lifetime_.watch();
    for (const auto& weak : std::vector(listeners_)) {
        if (!alive)
            return;
        if (const auto listener = weak.lock())
            (*listener)();
    }
}

AvahiConnection::Listener AvahiConnection::listen(std::function<void()> listener) {
    std::erase_if(listeners_, [](const auto& listener) { return listener.expired(); });
    auto shared = std::make_shared<std::function<void()>>(std::move(listener));
    listeners_.push_back(shared);
    return shared;
}

std::shared_ptr<void> AvahiConnection::resolve(const NetworkEndpointCases::Service& service,
                                               Completion<ServiceResolution> done) {
    auto resolution = std::make_shared<Resolution>(scheduler_, std::move(done));
    if (AvahiClient* running = client())
        resolution->begin(running, service);
    else
        resolution->finish(std::unexpected(std::string("the DNS-SD service isn't running")));
    return resolution;
}

} // namespace velmor
