#pragma once

#include "VelmorPlatform/Linux/Network/AvahiConnection.h"
#include "VelmorPlatform/Linux/Network/LaterEvents.h"
#include "VelmorPlatform/Network/ServiceBrowser.h"

#include <avahi-client/lookup.h>

#include <map>
#include <set>

namespace velmor {

/// Browses through the shared Avahi client. It is `waiting` while the daemon is missing, and
/// begins again by itself when the daemon returns.
class AvahiBrowser final : public ServiceBrowser {
public:
    AvahiBrowser(Scheduler& scheduler, AvahiConnection& connection, std::string serviceType);
    ~AvahiBrowser() override;

    void start() override;

private:
    /// An instance is seen once for each interface and IP version that it answers on.
    using Sightings = std::set<std::pair<AvahiIfIndex, AvahiProtocol>>;
    using Key = std::tuple<std::string, std::string, std::string>;

    static void event(::AvahiServiceBrowser* browser, AvahiIfIndex interface,
                      AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                      const char* type, const char* domain, AvahiLookupResultFlags, void* context);

    void clientChanged();
    void stopBrowsing();
    void report(State state);
    void resultsChanged();

    Scheduler& scheduler_;
    AvahiConnection& connection_;
    std::string serviceType_;
    AvahiConnection::Listener listener_;
    ::AvahiServiceBrowser* browser_ = nullptr;
    std::optional<State> state_;
    std::map<Key, Sightings> results_;
    /// The instances seen or lost since the last report, each with whether it was a result then.
    std::map<Key, bool> touched_;
    Task resultsTurn_;
    LaterEvents events_;
};

} // namespace velmor
