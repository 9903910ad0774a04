#pragma once

#include "VelmorKit/Mac/Local/MacLogin.h"
#include "VelmorKit/Mac/Local/MacPairedDevice.h"

#include <chrono>

namespace velmor::testing {

/// A fixed moment, so that every reset and age reads the same.
inline const Date fixtureNow = Date(Seconds(1'800'000'000));

inline std::uint64_t fixtureMs(std::chrono::seconds fromNow) {
    return static_cast<std::uint64_t>((fixtureNow.time_since_epoch().count() + fromNow.count()) *
                                      1000);
}

/// A login whose headline window "week" has that used share, resetting in `reset` when given.
inline MacLogin loginUsing(std::optional<std::uint32_t> usedPermille, std::string label = "Work",
                           std::string plan = "max",
                           std::optional<std::chrono::seconds> reset = std::nullopt) {
    MacLogin login{.engine = "claude",
                   .accountId = "acct-" + label,
                   .label = label,
                   .plan = plan,
                   .email = "dev@velmor.example"};
    if (usedPermille) {
        UsageReading reading{.status = UsageStatus::usageOk,
                             .readAtUnixMs = fixtureMs(std::chrono::seconds(-300)),
                             .headlineId = "week",
                             .source = "oauth"};
        reading.windows.push_back(
            {.id = "week",
             .label = "Week",
             .usedPermille = *usedPermille,
             .resetsAtUnixMs = reset ? std::optional(fixtureMs(*reset)) : std::nullopt});
        login.reading = reading;
    }
    return login;
}

inline MacPairedDevice deviceNamed(std::string label, bool connected = true,
                                   LocalRoute route = LocalRoute::lan) {
    return {.deviceId = "dev-" + label,
            .fingerprint = "AbCdEfGhIjKlMnOpQrStUvWx",
            .connected = connected,
            .route = route,
            .label = label};
}

} // namespace velmor::testing
