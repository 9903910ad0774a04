#include "VelmorPlatform/Linux/Network/AvahiConnection.h"

#include "VelmorPlatform/Log.h"

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <net/if.h>

#include <algorithm>
#include <array>

namespace velmor {
namespace {

constexpr Logger logger("network");

/// How long the second IP version's address may come after the first.
constexpr Duration secondAddressWait = 250ms;

bool isLinkLocal(const AvahiAddress& address) {
    const auto* bytes = address.data.ipv6.address;
    return address.proto == AVAHI_PROTO_INET6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

/// One resolution, over both IP versions; destroying it frees Avahi's resolvers and drops the
/// result.
class Resolution {
public:
    Resolution(Scheduler& scheduler, Completion<ServiceResolution> done)
        : scheduler_(scheduler), done_(std::move(done)) {}
    ~Resolution() {
        for (AvahiServiceResolver* resolver : resolvers_) {
            if (resolver)
                avahi_service_resolver_free(resolver);
        }
    }

    void begin(AvahiClient* client, const NetworkEndpointCases::Service& service) {
        // IPv4 first: the link-local IPv6 address that a host on the LAN also has is the less
        // likely to carry a connection.
        for (const AvahiProtocol protocol : {AVAHI_PROTO_INET, AVAHI_PROTO_INET6}) {
            // Asked over the other IP version, an address record may not be published at all.
            AvahiServiceResolver* resolver = avahi_service_resolver_new(
                client, AVAHI_IF_UNSPEC, protocol, service.name.c_str(), service.type.c_str(),
                service.domain.c_str(), protocol, AvahiLookupFlags(0), found, this);
            if (!resolver)
                error_ = avahi_strerror(avahi_client_errno(client));
            resolvers_[protocol == AVAHI_PROTO_INET ? 0 : 1] = resolver;
        }
        pending_ = std::ranges::count_if(resolvers_, [](auto* resolver) { return resolver; });
        if (pending_ == 0)
            finish();
    }

    void finish() {
        if (!done_)
            return;
        ServiceResolution result = hosts_;
        if (hosts_.empty())
            result = std::unexpected(error_.empty() ? "not found" : error_);
        // The result always comes on a later turn, even when Avahi answers at once.
        turn_ = scheduler_.post(
            [done = std::exchange(done_, nullptr), result = std::move(result)] { done(result); });
    }

    void fail(std::string error) {
        error_ = std::move(error);
        finish();
    }

private:
    static void found(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                      AvahiResolverEvent event, const char*, const char*, const char*,
                      const char* host, const AvahiAddress* address, std::uint16_t port,
                      AvahiStringList*, AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<Resolution*>(context);
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            std::string numeric = text;
            char name[IF_NAMESIZE] = {};
            if (isLinkLocal(*address) && ::if_indextoname(interface, name))
                numeric += std::string("%") + name;
            logger.debug("service_resolved host={} address={} port={}", host ? host : "", numeric,
                         port);
            self->hosts_.push_back({numeric, port});
        } else {
            self->error_ =
                avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)));
        }
        // One answer from each resolver is enough.
        for (AvahiServiceResolver*& own : self->resolvers_) {
            if (own == resolver) {
                avahi_service_resolver_free(resolver);
                own = nullptr;
            }
        }
        if (--self->pending_ == 0)
            return self->finish();
        // A host that has no address of the other version would hold the first one back until
        // Avahi gives up on it.
        if (!self->hosts_.empty() && !self->turn_.isPending())
            self->turn_ = self->scheduler_.after(secondAddressWait, [self] { self->finish(); });
    }

    Scheduler& scheduler_;
    Completion<ServiceResolution> done_;
    std::array<AvahiServiceResolver*, 2> resolvers_{};
    std::ptrdiff_t pending_ = 0;
    std::vector<NetworkEndpointCases::HostPort> hosts_;
    std::string error_;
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
        resolution->fail("the DNS-SD service isn't running");
    return resolution;
}

} // namespace velmor
