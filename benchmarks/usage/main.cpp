// How the cost of reading the logins grows with the panes that burn them, when a host's panes,
// tabs and attention all grow together, and with the logins when the panes grow with them; and
// what following the user's time zone as it changes adds to writing a reset time, against a zone
// named outright.

#include "VelmorKit/Common/UsageGrammar.h"
#include "VelmorKit/Usage/SubscriptionsModel.h"
#include "harness/figures.h"

#include <fmt/core.h>

#include <cstdlib>

using namespace velmor;

namespace {

constexpr int panesPerAttention = 10;

bench::Case reading(int paneCount) {
    return [paneCount](benchmark::State& state) {
        const Bytes host{1, 2, 3};
        std::vector<Pane> panes;
        std::vector<Tab> tabs;
        std::vector<Workspace> workspaces;
        std::vector<Attention> attention;
        for (int i = 0; i < paneCount; ++i) {
            const std::string id = fmt::format("p{}", i);
            panes.push_back({.paneId = id,
                             .tabId = fmt::format("t{}", i),
                             .epoch = 1,
                             .engine = "claude",
                             .usageAccountId = "acct"});
            tabs.push_back({fmt::format("t{}", i), fmt::format("w{}", i), "tab"});
            workspaces.push_back({.workspaceId = fmt::format("w{}", i), .name = "project"});
            if (i % panesPerAttention == 0)
                attention.push_back({.paneId = id, .kind = AttentionKind::needsYou});
        }
        UserDefaults defaults;
        const std::vector<HostsRow> rows{{.deviceId = host, .verifiedHostname = "studio"}};
        SubscriptionsModel model([&] { return rows; }, defaults);
        model.apply(host, {{.engine = "claude", .accountId = "acct", .label = "work"}},
                    std::move(panes), std::move(tabs), std::move(workspaces), std::move(attention),
                    "");
        for (auto _ : state) {
            const auto logins = model.logins();
            if (logins.size() != 1 || logins[0].panes.size() != std::size_t(paneCount))
                std::abort();
        }
    };
}

constexpr int loginHosts = 10;

/// `count` logins spread over ten hosts, each login used by one pane of its host.
bench::Case manyLogins(int count) {
    return [count](benchmark::State& state) {
        UserDefaults defaults;
        std::vector<HostsRow> rows;
        for (std::uint8_t host = 0; host < loginHosts; ++host)
            rows.push_back({.deviceId = {host}, .verifiedHostname = fmt::format("host{}", host)});
        SubscriptionsModel model([&] { return rows; }, defaults);
        for (int host = 0; host < loginHosts; ++host) {
            std::vector<UsageAccount> accounts;
            std::vector<Pane> panes;
            for (int i = host; i < count; i += loginHosts) {
                const std::string account = fmt::format("acct{}", i);
                accounts.push_back({.engine = "claude",
                                    .accountId = account,
                                    .label = fmt::format("login {}", i),
                                    .profiles = {fmt::format("/home/me/.claude-{}", i)}});
                panes.push_back({.paneId = fmt::format("p{}", i),
                                 .tabId = "t",
                                 .epoch = 1,
                                 .engine = "claude",
                                 .usageAccountId = account});
            }
            model.apply(rows[host].deviceId, std::move(accounts), std::move(panes),
                        {{"t", "w", "tab"}}, {{.workspaceId = "w", .name = "project"}}, {}, "");
        }
        for (auto _ : state) {
            const auto logins = model.logins();
            if (logins.size() != std::size_t(count) || logins.back().panes.size() != 1)
                std::abort();
        }
    };
}

/// A reset two days away, written as the menu writes it.
bench::Case resetWording(TimeZone timeZone) {
    return [timeZone](benchmark::State& state) {
        const Date now = dateFromUnixSeconds(1'798'563'420);
        const std::uint64_t resetsAtMs = unixMs(now + std::chrono::days(2));
        for (auto _ : state)
            benchmark::DoNotOptimize(
                UsageGrammar::resetCopy(resetsAtMs, now, Locale{"en_US"}, timeZone));
    };
}

} // namespace

int main() {
    const auto times = bench::medians({{"small", reading(200)},
                                       {"large", reading(2000)},
                                       {"fewLogins", manyLogins(300)},
                                       {"manyLogins", manyLogins(3000)},
                                       {"usersZone", resetWording(TimeZone{})},
                                       {"namedZone", resetWording(TimeZone{"Europe/Berlin"})}});
    bench::reportAtMost("usage_logins_growth", times.at("large") / times.at("small"), 15);
    bench::reportAtMost("usage_many_logins_growth", times.at("manyLogins") / times.at("fewLogins"),
                        14);
    bench::reportAtMost("usage_reset_users_zone", times.at("usersZone") / times.at("namedZone"),
                        1.1);
}
