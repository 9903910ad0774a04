// How the cost of reading the logins grows with the panes that burn them, when a host's panes,
// tabs and attention all grow together; and what following the user's time zone as it changes
// adds to writing a reset time, against a zone named outright.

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
                                       {"usersZone", resetWording(TimeZone{})},
                                       {"namedZone", resetWording(TimeZone{"Europe/Berlin"})}});
    bench::reportAtMost("usage_logins_growth", times.at("large") / times.at("small"), 15);
    bench::reportAtMost("usage_reset_users_zone", times.at("usersZone") / times.at("namedZone"),
                        1.1);
}
