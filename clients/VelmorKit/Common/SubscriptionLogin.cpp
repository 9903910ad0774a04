#include "VelmorKit/Common/SubscriptionLogin.h"

#include "VelmorKit/Common/HomeRelative.h"
#include "VelmorPlatform/Encoding.h"

#include <algorithm>

namespace velmor {

std::vector<std::string> SubscriptionHostFact::displayProfiles() const {
    std::vector<std::string> shown;
    std::ranges::transform(profiles, std::back_inserter(shown), [this](const std::string& profile) {
        return homeRelative(profile, home);
    });
    return shown;
}

std::string SubscriptionPane::id() const {
    return Base64::encode(deviceId) + ':' + paneId;
}

bool SubscriptionPane::isWorking() const {
    if (activity)
        return activity->kind == ChatActivityKind::running;
    return ambient == AmbientState::working;
}

std::string SubscriptionLogin::id() const {
    if (!accountId.empty())
        return engine + ':' + accountId;
    std::string id = engine + ":unidentified:";
    if (hosts.empty())
        return id + ':' + label;
    const SubscriptionHostFact& host = hosts.front();
    return id + Base64::encode(host.deviceId) + ':' +
           (host.profiles.empty() ? label : host.profiles.front());
}

} // namespace velmor
