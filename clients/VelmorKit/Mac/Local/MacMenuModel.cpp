#include "VelmorKit/Mac/Local/MacMenuModel.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <fmt/format.h>

#include <algorithm>

namespace velmor {
namespace {

constexpr std::string_view hiddenLoginsKey = "mac.hiddenMenuBarLoginIds";

/// The permille left in the headline window. A login that can't tell sorts after all others.
std::uint32_t room(const MacLogin& login) {
    const auto left = login.reading ? UsageGrammar::leftPermille(*login.reading) : std::nullopt;
    return left.value_or(UINT32_MAX);
}

std::string_view failureReason(const LocalControlResult& result) {
    if (holds<LocalControlResult::Refused>(result))
        return "refused";
    // A reply that failed the checks logs as any other unknown outcome; the screens tell them
    // apart.
    if (holds<LocalControlResult::OutcomeUnknown>(result))
        return "outcome_unknown";
    return "unexpected_response";
}

/// What an answer that holds no status says about the service; nothing when there was no answer.
std::optional<std::string> problemOf(const LocalControlResult& result) {
    if (const auto* refused = std::get_if<LocalControlResult::Refused>(&result)) {
        constexpr std::string_view refusal = "duvidud refused to report its status";
        return refused->message.empty() ? std::string(refusal)
                                        : fmt::format("{}: {}", refusal, refused->message);
    }
    const auto* unknown = std::get_if<LocalControlResult::OutcomeUnknown>(&result);
    if (unknown && !unknown->replyRejected)
        return std::nullopt;
    return "duvidud answered, but its status failed Velmor's checks";
}

Completion<LocalControlResult> reportingMutation(Completion<MacMutationResult> done) {
    return [done = std::move(done)](const LocalControlResult& result) {
        done(result.asMutationResult());
    };
}

} // namespace

MacMenuModel::MacMenuModel(Scheduler& scheduler, LocalControlClient& client, UserDefaults& defaults)
    : scheduler_(scheduler), client_(client), defaults_(defaults) {
    if (const auto stored = defaults_.strings(hiddenLoginsKey))
        hiddenMenuBarLoginIds_ = std::set(stored->begin(), stored->end());
}

void MacMenuModel::refresh(std::string_view source, Completion<> done) {
    refreshWaiters_.push_back(std::move(done));
    if (refreshWaiters_.size() == 1)
        refreshStart_ =
            scheduler_.post([this, source = std::string(source)] { performRefresh(source); });
}

void MacMenuModel::refreshAfterChange(std::string_view source, Completion<> done) {
    // A read that has not gone out yet will see the change.
    if (refreshWaiters_.empty() || refreshStart_.isPending())
        return refresh(source, std::move(done));
    if (nextReadWaiters_.empty())
        nextReadSource_ = source;
    nextReadWaiters_.push_back(std::move(done));
}

void MacMenuModel::performRefresh(const std::string& source) {
    client_.send(LocalRequestBody::Status{}, lifetime_.guard([this, source](const auto& result) {
        if (const auto* status = std::get_if<LocalControlResult::Status>(&result)) {
            AppLog::app.info("status_read_succeeded source={}", source);
            apply(status->snapshot, status->devices, status->usagePending);
        } else {
            const UpdateGroup group;
            daemonReachable_ = false;
            statusProblem_ = problemOf(result);
            AppLog::app.error("status_read_failed reason={} source={}", failureReason(result),
                              source);
        }
        auto finished = std::exchange(refreshWaiters_, std::exchange(nextReadWaiters_, {}));
        // Begun before the waiters hear of the last one, so that a waiter that asks again joins it.
        if (!refreshWaiters_.empty())
            refreshStart_ = scheduler_.post(
                [this, source = std::move(nextReadSource_)] { performRefresh(source); });
        for (Completion<>& waiter : finished)
            notify(std::move(waiter));
    }));
}

void MacMenuModel::apply(const CatalogSnapshot& snapshot, const std::vector<LocalDevice>& devices,
                         bool usagePending) {
    std::vector<MacPairedDevice> paired;
    for (const LocalDevice& device : devices) {
        paired.push_back(
            {device.deviceId, device.fingerprint, device.connected, device.route, device.label});
    }
    std::vector<HookRow> hookRows;
    if (snapshot.hooks) {
        for (const HookProfile& profile : snapshot.hooks->profiles)
            hookRows.push_back({profile});
    }

    const UpdateGroup group;
    daemonReachable_ = true;
    statusProblem_ = std::nullopt;
    logins_ = orderedLogins(snapshot.usageAccounts);
    pairedDevices_ = std::move(paired);
    tamlo_ = snapshot.tamlo;
    hooks_ = std::move(hookRows);
    daemon_ = snapshot.daemon;
    panes_ = snapshot.panes;
    startupProbes_ = probeState(snapshot, usagePending);
}

std::vector<MacLogin> MacMenuModel::orderedLogins(const std::vector<UsageAccount>& accounts) {
    std::vector<MacLogin> logins;
    for (const UsageAccount& account : accounts) {
        logins.push_back({account.engine, account.accountId, account.label, account.plan,
                          account.email, account.reading});
    }
    std::ranges::stable_sort(logins, [](const MacLogin& a, const MacLogin& b) {
        const auto byRoom = room(a) <=> room(b);
        return (byRoom != 0 ? byRoom : Text::compare(a.label, b.label)) < 0;
    });
    return logins;
}

StartupProbes MacMenuModel::probeState(const CatalogSnapshot& snapshot, bool usagePending) {
    return {.hooksChecked = snapshot.hooks.has_value(),
            .tamloChecked = snapshot.tamlo.has_value(),
            .usageChecked = !usagePending};
}

void MacMenuModel::revoke(const MacPairedDevice& device, Completion<RevokeResult> done) {
    client_.send(LocalRequestBody::RevokeDevice{device.deviceId},
                 reportingMutation(std::move(done)));
}

void MacMenuModel::installHooks(HookEngine engine, std::string profilePath,
                                Completion<HookInstallResult> done) {
    client_.send(LocalRequestBody::InstallHooks{engine, std::move(profilePath)},
                 reportingMutation(std::move(done)));
}

std::vector<MacLogin> MacMenuModel::visibleLogins() const {
    std::vector<MacLogin> visible = logins();
    std::erase_if(visible, [this](const MacLogin& login) { return !isShownInMenuBar(login); });
    return visible;
}

bool MacMenuModel::isShownInMenuBar(const MacLogin& login) const {
    return !hiddenMenuBarLoginIds_.value().contains(login.id());
}

void MacMenuModel::setShownInMenuBar(bool shown, const MacLogin& login) {
    // Ids are never pruned: a login that returns is still hidden.
    std::set<std::string> hidden = hiddenMenuBarLoginIds_.value();
    const bool changed = shown ? hidden.erase(login.id()) > 0 : hidden.insert(login.id()).second;
    if (!changed)
        return;
    defaults_.set(hiddenLoginsKey, std::vector(hidden.begin(), hidden.end()));
    hiddenMenuBarLoginIds_ = std::move(hidden);
}

} // namespace velmor
