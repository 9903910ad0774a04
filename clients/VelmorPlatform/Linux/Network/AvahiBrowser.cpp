#include "VelmorPlatform/Linux/Network/AvahiBrowser.h"

#include "VelmorPlatform/Log.h"

#include <avahi-common/error.h>

namespace velmor {
namespace {

constexpr Logger logger("network");

} // namespace

AvahiBrowser::AvahiBrowser(Scheduler& scheduler, AvahiConnection& connection,
                           std::string serviceType)
    : scheduler_(scheduler), connection_(connection), serviceType_(std::move(serviceType)),
      events_(scheduler) {}

AvahiBrowser::~AvahiBrowser() {
    stopBrowsing();
}

void AvahiBrowser::start() {
    if (listener_)
        return;
    listener_ = connection_.listen([this] { clientChanged(); });
    clientChanged();
}

void AvahiBrowser::clientChanged() {
    if (state_ == State::failed)
        return;
    AvahiClient* client = connection_.client();
    if (!client) {
        stopBrowsing();
        if (!results_.empty()) {
            for (const auto& [key, sightings] : results_)
                touched_.try_emplace(key, true);
            results_.clear();
            resultsChanged();
        }
        return report(State::waiting);
    }
    if (browser_)
        return;
    browser_ =
        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType_.c_str(),
                                  nullptr, AvahiLookupFlags(0), event, this);
    if (!browser_) {
        logger.error("browse_failed type={} error={}", serviceType_,
                     avahi_strerror(avahi_client_errno(client)));
        return report(State::failed);
    }
    report(State::ready);
}

void AvahiBrowser::stopBrowsing() {
    // Safe while the daemon is away too: the client then only forgets the browser.
    if (browser_)
        avahi_service_browser_free(browser_);
    browser_ = nullptr;
}

void AvahiBrowser::event(::AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type,
                         const char* domain, AvahiLookupResultFlags, void* context) {
    auto* self = static_cast<AvahiBrowser*>(context);
    switch (event) {
    case AVAHI_BROWSER_NEW:
    case AVAHI_BROWSER_REMOVE: {
        const Key key{name, type, domain};
        self->touched_.try_emplace(key, self->results_.contains(key));
        if (event == AVAHI_BROWSER_NEW) {
            self->results_[key].emplace(interface, protocol);
        } else if (auto found = self->results_.find(key); found != self->results_.end()) {
            found->second.erase({interface, protocol});
            if (found->second.empty())
                self->results_.erase(found);
        }
        return self->resultsChanged();
    }
    case AVAHI_BROWSER_FAILURE:
        logger.error("browse_failed type={} error={}", self->serviceType_,
                     avahi_strerror(avahi_client_errno(self->connection_.client())));
        self->stopBrowsing();
        return self->report(State::failed);
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        return;
    }
}

void AvahiBrowser::report(State state) {
    if (state_ == state || state_ == State::failed)
        return;
    state_ = state;
    events_.post([this, state] { notify(onState, state); });
}

void AvahiBrowser::resultsChanged() {
    // A burst of sightings, as when an instance answers on several interfaces, is one report.
    if (resultsTurn_.isPending())
        return;
    resultsTurn_ = scheduler_.post([this] {
        const auto endpoint = [](const Key& key) {
            const auto& [name, type, domain] = key;
            return NetworkEndpoint(NetworkEndpoint::Service{name, type, domain});
        };
        std::vector<Change> changes;
        for (const auto& [key, wasThere] : std::exchange(touched_, {})) {
            if (const bool isThere = results_.contains(key); isThere != wasThere)
                changes.push_back({endpoint(key), isThere});
        }
        if (changes.empty())
            return;
        if (onChanges)
            events_.post([this, changes] { notify(onChanges, changes); });
        if (!onResults)
            return;
        std::vector<NetworkEndpoint> results;
        results.reserve(results_.size());
        for (const auto& [key, sightings] : results_)
            results.push_back(endpoint(key));
        events_.post([this, results = std::move(results)] { notify(onResults, results); });
    });
}

} // namespace velmor
