#pragma once

#include "VelmorKit/Common/SubscriptionLogin.h"
#include "VelmorKit/Hosts/HostsRow.h"
#include "VelmorPlatform/UserDefaults.h"

#include <QProperty>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmor {

/// The user's AI-provider logins as the paired hosts report them, merged into one list. Each login
/// carries the freshest reading that any host has, what every host knows of it, and the live panes
/// that use it. Everything shown is derived afresh on each read; the model sends nothing. It also
/// keeps which logins the usage quick look leaves out. Main thread only.
class SubscriptionsModel {
public:
    /// The current host rows, asked for whenever host names are needed.
    using HostRows = std::function<std::vector<HostsRow>()>;

    /// What one host reported last.
    struct Source {
        std::vector<UsageAccount> usageAccounts;
        std::vector<Pane> panes;
        std::vector<Tab> tabs;
        std::vector<Workspace> workspaces;
        std::vector<Attention> attention;
        std::string inboxRoot;

        bool operator==(const Source&) const = default;
    };
    /// Each host's lists are shared, so that applying one host copies no other's.
    using Sources = std::map<Bytes, std::shared_ptr<const Source>>;

    /// Loads the hidden quick-look logins; nothing stored, or anything unreadable, hides none.
    SubscriptionsModel(HostRows hosts, UserDefaults& defaults);

    /// Replaces all that is known of the host, which keeps its place in `order` or else comes
    /// last. An empty inbox root keeps the one the host had.
    void apply(const Bytes& deviceId, std::vector<UsageAccount> usageAccounts,
               std::vector<Pane> panes, std::vector<Tab> tabs, std::vector<Workspace> workspaces,
               std::vector<Attention> attention, std::string inboxRoot);
    /// Forgets the host; a later `apply` puts it last.
    void removeHost(const Bytes& deviceId);

    /// Least room left first, then the logins without a number; equal ones by label.
    std::vector<SubscriptionLogin> logins() const;
    /// `logins` without the hidden ones.
    std::vector<SubscriptionLogin> quickLookLogins() const;
    bool isShownInQuickLook(const SubscriptionLogin& login) const;
    /// Stores the hidden ids, sorted, whenever they change. An id stays hidden after its login
    /// has gone, so that a login that comes back is still hidden.
    void setShownInQuickLook(bool shown, const SubscriptionLogin& login);

    static std::size_t runningCount(const SubscriptionLogin& login);
    static std::size_t panesCount(const SubscriptionLogin& login) { return login.panes.size(); }

    /// Hosts in the order of their first `apply` since they were last removed.
    const std::vector<Bytes>& order() const { return order_.value(); }
    const Sources& sources() const { return sources_.value(); }
    const std::set<std::string>& hiddenQuickLookLoginIds() const { return hidden_.value(); }
    const QProperty<std::vector<Bytes>>& orderProperty() const { return order_; }
    const QProperty<Sources>& sourcesProperty() const { return sources_; }
    const QProperty<std::set<std::string>>& hiddenQuickLookLoginIdsProperty() const {
        return hidden_;
    }

private:
    struct Key;
    struct Entry;
    struct HostBest;
    /// The host names of one read.
    class HostNames;
    struct HostLookups;

    std::vector<SubscriptionLogin> buildLogins() const;
    /// One for each host among the entries, in the order met.
    static std::vector<HostBest> hostBests(const std::vector<Entry>& entries);
    SubscriptionLogin buildLogin(const Key& key, const std::vector<Entry>& entries,
                                 const HostNames& names,
                                 const std::map<Bytes, HostLookups>& lookups) const;
    /// The account key by which each host's panes name a login, in the hosts' order.
    using AccountKeys = std::vector<std::pair<const Bytes*, std::string>>;
    static std::vector<SubscriptionPane> burningPanes(const std::string& engine,
                                                      const AccountKeys& accountKeysByHost,
                                                      const HostNames& names,
                                                      const std::map<Bytes, HostLookups>& lookups);

    const HostRows readHosts_;
    UserDefaults& defaults_;
    QProperty<std::vector<Bytes>> order_;
    QProperty<Sources> sources_;
    QProperty<std::set<std::string>> hidden_;
};

} // namespace velmor
