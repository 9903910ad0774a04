#include "VelmorKit/Onboarding/SetupCardViewModel.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Text.h"

#include <algorithm>

namespace velmor {
namespace {

using Row = SetupCardViewModel::Row;
using Action = SetupCardViewModel::Action;
using Permission = SetupFacts::SystemPermission;

constexpr std::string_view separator = " \u00b7 ";

Row row(std::string id, std::string title, std::string factLine,
        std::optional<std::string> actionTitle = std::nullopt,
        std::optional<std::string> actionLabel = std::nullopt,
        std::optional<Action> action = std::nullopt) {
    auto spoken = title + ". " + factLine + ".";
    return {std::move(id),          std::move(title),  std::move(factLine), std::move(actionTitle),
            std::move(actionLabel), std::move(action), std::move(spoken)};
}

bool anyRaisesAttention(const SetupFacts::Host& host) {
    return std::ranges::any_of(host.hookProfiles, raisesAttention);
}

bool awaitsTrust(const HookProfile& profile) {
    return profile.state == HookInstallState::installed && profile.awaitingTrust;
}

const HookProfile* firstIn(const SetupFacts::Host& host, HookInstallState state) {
    const auto found = std::ranges::find(host.hookProfiles, state, &HookProfile::state);
    return found == host.hookProfiles.end() ? nullptr : &*found;
}

void addHostRows(const SetupFacts::Host& host, std::vector<Row>& rows) {
    const auto hexId = Hex::encode(host.id);
    const std::string name = Text::isolated(host.verifiedHostname);
    const bool anyAwaitingTrust = std::ranges::any_of(host.hookProfiles, awaitsTrust);

    if (!anyRaisesAttention(host) && !anyAwaitingTrust) {
        const auto* launchOnly = firstIn(host, HookInstallState::launchOnly);
        const auto* profile = launchOnly ? launchOnly : firstIn(host, HookInstallState::none);
        if (profile) {
            const std::string_view stateWord = launchOnly ? "launch only" : "not installed";
            rows.push_back(row("hooks." + hexId, "Hooks are not installed",
                               Text::isolated(profile->profilePath) + std::string(separator) +
                                   std::string(stateWord) + std::string(separator) + name,
                               "Install", "Install hooks", Action::Engines{host.id}));
        }
    }
    if (anyAwaitingTrust)
        rows.push_back(
            row("trust." + hexId, "Hooks await review in Codex", "run /hooks in codex on " + name));
    if (host.tamlo && host.tamlo->state)
        if (const auto* below = std::get_if<TamloStateValue::BelowFloor>(&*host.tamlo->state))
            rows.push_back(row("tamlo." + hexId, "Tamlo below floor",
                               Text::isolated(below->belowFloor.found) + " found \u00b7 floor " +
                                   Text::isolated(below->belowFloor.floor) +
                                   std::string(separator) + name,
                               "Update", "Update Tamlo", Action::Tamlo{host.id}));
}

void addNotificationRows(const SetupFacts& facts, std::vector<Row>& rows) {
    // Without hooks that raise attention there is nothing to be notified of.
    if (!std::ranges::any_of(facts.hosts, anyRaisesAttention))
        return;
    if (facts.systemPermission == Permission::denied) {
        rows.push_back(row("system", "Notifications are off in iOS Settings",
                           "alerts are blocked for Velmor \u00b7 allow them in Settings",
                           "Settings", "Open Settings", Action::SystemSettings{}));
        return;
    }
    if (std::ranges::none_of(facts.hosts, &SetupFacts::Host::pushEnabled)) {
        if (facts.momentAsked)
            rows.push_back(row("notifications", "Notifications are off",
                               "no host sends you alerts yet", "Turn on", "Turn on notifications",
                               Action::NotificationSettings{}));
        return;
    }
    for (const auto& host : facts.hosts)
        if (!host.pushEnabled && anyRaisesAttention(host))
            rows.push_back(
                row("push." + Hex::encode(host.id), "Notifications are off",
                    "registered per host \u00b7 " + Text::isolated(host.verifiedHostname),
                    "Turn on", "Turn on notifications", Action::NotificationSettings{}));
}

} // namespace

bool raisesAttention(const HookProfile& profile) {
    return (profile.state == HookInstallState::installed ||
            profile.state == HookInstallState::outdated) &&
           !profile.awaitingTrust;
}

std::vector<Row> SetupCardViewModel::rows(const SetupFacts& facts) {
    std::vector<Row> rows;
    for (const auto& host : facts.hosts)
        addHostRows(host, rows);
    addNotificationRows(facts, rows);
    return rows;
}

} // namespace velmor
