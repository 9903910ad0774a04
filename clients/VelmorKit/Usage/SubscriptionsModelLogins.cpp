// How the hosts' accounts become logins: grouped by key, the freshest reading chosen per host and
// over all hosts, and the panes that use each login found in the hosts' catalogs.

#include "VelmorKit/Usage/SubscriptionsModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorKit/Common/HomeRelative.h"
#include "VelmorKit/Common/UsageGrammar.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velmor {

/// What makes two accounts one login. An identified account merges with every account of its
/// engine and id on any host; an unidentified one only with those of its host and first profile.
struct SubscriptionsModel::Key {
    std::string engine;
    std::string accountId;
    /// "profile:", the host in base64, ":" and the first profile folder (or the label); absent
    /// for an identified account.
    std::optional<std::string> unidentifiedKey;

    auto operator<=>(const Key&) const = default;

    static Key of(const Bytes& deviceId, const UsageAccount& account) {
        Key key{account.engine, account.accountId, std::nullopt};
        if (account.accountId.empty())
            key.unidentifiedKey =
                "profile:" + Base64::encode(deviceId) + ':' +
                (account.profiles.empty() ? account.label : account.profiles.front());
        return key;
    }
};

struct SubscriptionsModel::Entry {
    const Bytes* deviceId;
    const UsageAccount* account;
};

class SubscriptionsModel::HostNames {
public:
    /// The first row of each host names it.
    explicit HostNames(const std::vector<HostsRow>& rows) {
        for (const HostsRow& row : rows)
            names_.try_emplace(row.deviceId, nameOf(row));
    }

    /// Empty for an unknown host.
    const std::string& operator()(const Bytes& deviceId) const {
        static const std::string unknown;
        const auto name = names_.find(deviceId);
        return name == names_.end() ? unknown : name->second;
    }

private:
    /// The row's title, a verified host name without its domain.
    static std::string nameOf(const HostsRow& row) {
        const std::optional<std::string> title = row.title();
        if (!title)
            return {};
        // A nickname is the user's own and is shown whole, dots and all.
        if (*title == row.verifiedHostname)
            return title->substr(0, title->find('.'));
        return *title;
    }

    std::map<Bytes, std::string> names_;
};

/// One host's part in one login.
struct SubscriptionsModel::HostBest {
    const Bytes* deviceId;
    /// The host's first account of the login.
    const UsageAccount* first;
    /// The account whose reading won, or the first without any reading.
    const UsageAccount* account;
    const UsageReading* reading = nullptr;
    std::vector<std::string> profiles;
};

/// What the logins look up in one host's lists, made once for each read so that the work stays in
/// proportion to the lists and not to the logins times the panes.
struct SubscriptionsModel::HostLookups {
    /// The live panes of one engine and account, in catalog order, and their ids.
    struct Panes {
        std::vector<const Pane*> panes;
        std::unordered_set<std::string_view> ids;
    };

    explicit HostLookups(const Source& host)
        : tabs(firstByKey(host.tabs, &Tab::tabId)),
          workspaces(firstByKey(host.workspaces, &Workspace::workspaceId)),
          home(VelmorInbox::home(host.inboxRoot)) {
        for (const Attention& item : host.attention) {
            if (item.kind == AttentionKind::needsYou)
                waiting.try_emplace(item.paneId, &item);
        }
        for (const Pane& pane : host.panes) {
            // A tombstone row has no process left to use a login.
            if (pane.exit || !pane.usageAccountId)
                continue;
            Panes& same = burning[{pane.engine, *pane.usageAccountId}];
            // A host that lists a pane twice still shows it once: the first of its id.
            if (same.ids.insert(pane.paneId).second)
                same.panes.push_back(&pane);
        }
    }

    std::unordered_map<std::string_view, const Tab*> tabs;
    std::unordered_map<std::string_view, const Workspace*> workspaces;
    std::unordered_map<std::string_view, const Attention*> waiting;
    /// By a pane's engine and the account it names.
    std::unordered_map<IdPair, Panes, IdPairHash> burning;
    std::string home;
};

namespace {

bool textBefore(const std::string& a, const std::string& b) {
    return Text::compare(a, b) < 0;
}

/// A reading replaces the current one only when it was read strictly later, so that among equal
/// times the first met stays.
bool readLater(const UsageReading& candidate, const UsageReading* current) {
    return !current || candidate.readAtUnixMs > current->readAtUnixMs;
}

} // namespace

std::vector<SubscriptionLogin> SubscriptionsModel::buildLogins() const {
    const std::vector<Bytes>& order = order_.value();
    const Sources& sources = sources_.value();
    // The host rows are read once for the whole list: nothing can change them during a read.
    const HostNames names(readHosts_());

    // Every key with its entries, in the order in which the walk first met each.
    std::map<Key, std::vector<Entry>> entries;
    std::vector<std::map<Key, std::vector<Entry>>::const_iterator> keys;
    for (const Bytes& deviceId : order) {
        const auto source = sources.find(deviceId);
        if (source == sources.end())
            continue;
        for (const UsageAccount& account : source->second->usageAccounts) {
            const auto [filed, isNew] = entries.try_emplace(Key::of(deviceId, account));
            if (isNew)
                keys.emplace_back(filed);
            filed->second.push_back({&deviceId, &account});
        }
    }

    std::map<Bytes, HostLookups> lookups;
    for (const auto& [deviceId, source] : sources)
        lookups.try_emplace(deviceId, *source);

    std::vector<SubscriptionLogin> logins;
    logins.reserve(keys.size());
    for (const auto& key : keys)
        logins.push_back(buildLogin(key->first, key->second, names, lookups));

    const auto room = [](const SubscriptionLogin& login) {
        return login.reading ? UsageGrammar::leftPermille(*login.reading) : std::nullopt;
    };
    std::ranges::stable_sort(logins, [&](const SubscriptionLogin& a, const SubscriptionLogin& b) {
        const auto roomA = room(a), roomB = room(b);
        if (roomA.has_value() != roomB.has_value())
            return roomA.has_value();
        if (roomA != roomB)
            return *roomA < *roomB;
        return textBefore(a.label, b.label);
    });
    return logins;
}

/// `entries` is never empty: a key exists only for the accounts filed under it.
SubscriptionLogin
SubscriptionsModel::buildLogin(const Key& key, const std::vector<Entry>& entries,
                               const HostNames& names,
                               const std::map<Bytes, HostLookups>& lookups) const {
    const std::vector<HostBest> bests = hostBests(entries);
    const HostBest* freshest = nullptr;
    for (const HostBest& best : bests) {
        if (best.reading && readLater(*best.reading, freshest ? freshest->reading : nullptr))
            freshest = &best;
    }

    std::vector<SubscriptionHostFact> facts;
    facts.reserve(bests.size());
    for (const HostBest& best : bests) {
        facts.emplace_back(*best.deviceId, names(*best.deviceId), best.profiles,
                           best.reading ? best.reading->source : std::string(),
                           best.reading ? std::optional(best.reading->readAtUnixMs) : std::nullopt,
                           &best == freshest, lookups.at(*best.deviceId).home);
    }
    std::ranges::stable_sort(facts, textBefore, &SubscriptionHostFact::hostName);

    // The panes that use the login name it by its account id or, for an unidentified login of the
    // one engine that names its profiles instead, by "profile:" and the host's profile folder.
    // The hosts of `bests` come in the order of the walk, which is the hosts' order.
    AccountKeys accountKeysByHost;
    for (const HostBest& best : bests) {
        if (!key.accountId.empty()) {
            accountKeysByHost.emplace_back(best.deviceId, key.accountId);
        } else if (key.engine == "opencode" && !best.first->profiles.empty() &&
                   !best.first->profiles.front().empty()) {
            accountKeysByHost.emplace_back(best.deviceId,
                                           "profile:" + best.first->profiles.front());
        }
    }

    const UsageAccount& shown = freshest ? *freshest->account : *entries.front().account;
    return {
        .engine = key.engine,
        .accountId = key.accountId,
        .label = shown.label,
        .plan = shown.plan,
        .email = shown.email,
        .hosts = std::move(facts),
        .reading = freshest ? std::optional(*freshest->reading) : std::nullopt,
        .freshestDeviceId = freshest ? std::optional(*freshest->deviceId) : std::nullopt,
        .freshestHostName = freshest ? names(*freshest->deviceId) : std::string(),
        .panes = accountKeysByHost.empty()
                     ? std::vector<SubscriptionPane>()
                     : burningPanes(key.engine, accountKeysByHost, names, lookups),
    };
}

std::vector<SubscriptionPane>
SubscriptionsModel::burningPanes(const std::string& engine, const AccountKeys& accountKeysByHost,
                                 const HostNames& names,
                                 const std::map<Bytes, HostLookups>& lookups) {
    std::vector<SubscriptionPane> burning;
    for (const auto& [deviceId, accountKey] : accountKeysByHost) {
        const HostLookups& lookup = lookups.at(*deviceId);
        const auto panes = lookup.burning.find({engine, accountKey});
        if (panes == lookup.burning.end())
            continue;
        const std::string& hostName = names(*deviceId);
        for (const Pane* pane : panes->second.panes) {
            const Tab* tab = found(lookup.tabs, pane->tabId);
            const Workspace* workspace = tab ? found(lookup.workspaces, tab->workspaceId) : nullptr;
            const Attention* attention = found(lookup.waiting, pane->paneId);
            burning.push_back({
                .deviceId = *deviceId,
                .paneId = pane->paneId,
                .epoch = pane->epoch,
                .title = pane->title,
                .engine = pane->engine,
                .hostName = hostName,
                .workspaceName = workspace ? workspace->name : "",
                .tabName = tab ? tab->name : "",
                .ambient = pane->ambient,
                .activity = pane->activity,
                .attentionAtUnixMs = attention ? std::optional(attention->atUnixMs) : std::nullopt,
            });
        }
    }
    return burning;
}

std::vector<SubscriptionsModel::HostBest>
SubscriptionsModel::hostBests(const std::vector<Entry>& entries) {
    // Hosts keep the order in which the walk met them, which settles ties between equal read
    // times and between equal host names the same way on every read.
    std::vector<HostBest> bests;
    for (const Entry& entry : entries) {
        auto best = std::ranges::find_if(
            bests, [&](const HostBest& known) { return *known.deviceId == *entry.deviceId; });
        if (best == bests.end()) {
            bests.push_back(
                {.deviceId = entry.deviceId, .first = entry.account, .account = entry.account});
            best = std::prev(bests.end());
        }
        const auto& profiles = entry.account->profiles;
        best->profiles.insert(best->profiles.end(), profiles.begin(), profiles.end());
        const auto& reading = entry.account->reading;
        if (reading && readLater(*reading, best->reading)) {
            best->reading = &*reading;
            best->account = entry.account;
        }
    }
    for (HostBest& best : bests) {
        // Texts that compose alike but differ in bytes stay apart, each once.
        std::ranges::sort(best.profiles, [](const std::string& a, const std::string& b) {
            const auto order = Text::compare(a, b);
            return order != 0 ? order < 0 : a < b;
        });
        const auto [first, last] = std::ranges::unique(best.profiles);
        best.profiles.erase(first, last);
    }
    return bests;
}

} // namespace velmor
