#include "VelmorKit/Usage/SubscriptionsModel.h"

#include "VelmorKit/Common/AssignNotifying.h"
#include "VelmorKit/Common/VelmorSettingsKey.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

SubscriptionsModel::SubscriptionsModel(HostRows hosts, UserDefaults& defaults)
    : readHosts_(std::move(hosts)), defaults_(defaults) {
    if (const auto stored = defaults_.strings(VelmorSettingsKey::usageHiddenQuickLookLogins))
        hidden_ = std::set(stored->begin(), stored->end());
}

void SubscriptionsModel::apply(const Bytes& deviceId, std::vector<UsageAccount> usageAccounts,
                               std::vector<Pane> panes, std::vector<Tab> tabs,
                               std::vector<Workspace> workspaces, std::vector<Attention> attention,
                               std::string inboxRoot) {
    const UpdateGroup group;
    if (std::ranges::find(order_.value(), deviceId) == order_.value().end()) {
        std::vector<Bytes> order = order_.value();
        order.push_back(deviceId);
        order_ = std::move(order);
    }
    Sources sources = sources_.value();
    std::shared_ptr<const Source>& source = sources[deviceId];
    // A catalog without an inbox root says nothing of it, so the last one known stays.
    if (inboxRoot.empty() && source)
        inboxRoot = source->inboxRoot;
    source = std::make_shared<const Source>(Source{
        .usageAccounts = std::move(usageAccounts),
        .panes = std::move(panes),
        .tabs = std::move(tabs),
        .workspaces = std::move(workspaces),
        .attention = std::move(attention),
        .inboxRoot = std::move(inboxRoot),
    });
    assignNotifying(sources_, std::move(sources));
}

void SubscriptionsModel::removeHost(const Bytes& deviceId) {
    const UpdateGroup group;
    Sources sources = sources_.value();
    sources.erase(deviceId);
    assignNotifying(sources_, std::move(sources));
    std::vector<Bytes> order = order_.value();
    std::erase(order, deviceId);
    assignNotifying(order_, std::move(order));
}

std::vector<SubscriptionLogin> SubscriptionsModel::logins() const {
    return buildLogins();
}

std::vector<SubscriptionLogin> SubscriptionsModel::quickLookLogins() const {
    // Read first, so that a binding over no logins still hears of a change to the hidden set.
    const std::set<std::string>& hidden = hidden_.value();
    std::vector<SubscriptionLogin> shown = buildLogins();
    std::erase_if(shown,
                  [&](const SubscriptionLogin& login) { return hidden.contains(login.id()); });
    return shown;
}

bool SubscriptionsModel::isShownInQuickLook(const SubscriptionLogin& login) const {
    return !hidden_.value().contains(login.id());
}

void SubscriptionsModel::setShownInQuickLook(bool shown, const SubscriptionLogin& login) {
    std::set<std::string> hidden = hidden_.value();
    const std::string id = login.id();
    const bool changed = shown ? hidden.erase(id) > 0 : hidden.insert(id).second;
    if (changed) {
        std::vector<std::string> stored(hidden.begin(), hidden.end());
        std::ranges::stable_sort(stored, [](const std::string& a, const std::string& b) {
            return Text::compare(a, b) < 0;
        });
        defaults_.set(VelmorSettingsKey::usageHiddenQuickLookLogins, std::move(stored));
    }
    assignNotifying(hidden_, std::move(hidden));
}

std::size_t SubscriptionsModel::runningCount(const SubscriptionLogin& login) {
    return static_cast<std::size_t>(
        std::ranges::count_if(login.panes, &SubscriptionPane::isWorking));
}

} // namespace velmor
