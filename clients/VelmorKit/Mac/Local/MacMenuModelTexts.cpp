// The rows and lines that the screens read from the menu model. None of them is stored.

#include "VelmorKit/Common/AgeTexts.h"
#include "VelmorKit/Common/HomeRelative.h"
#include "VelmorKit/Mac/Local/MacMenuModel.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Text.h"

#include <QDir>
#include <fmt/core.h>

#include <algorithm>

namespace velmor {
namespace {

constexpr const char* checkingText = "checking…";

std::size_t goodRowCount(const std::vector<HookRow>& rows) {
    return std::ranges::count_if(rows, [](const HookRow& row) {
        return row.profile.state == HookInstallState::installed && !row.profile.awaitingTrust;
    });
}

bool hooksNeedsAttention(const std::vector<HookRow>& rows) {
    return rows.empty() || goodRowCount(rows) < rows.size();
}

std::string shortPath(const std::string& profilePath) {
    const std::string relative = homeRelative(profilePath, QDir::homePath().toStdString());
    return relative.starts_with("~/") ? relative.substr(2)
                                      : std::string(Files::lastComponent(profilePath));
}

} // namespace

std::string MacMenuModel::compactAge(double elapsedMs) {
    return InboxAgeBadge::string(0, dateFromUnixSeconds(elapsedMs / 1000));
}

std::string MacMenuModel::compactAgeCopy(std::uint64_t readAtUnixMs, Date now) {
    const std::uint64_t elapsedMs = saturatingSubtract(unixMs(now), readAtUnixMs);
    return fmt::format("read {} ago", compactAge(static_cast<double>(elapsedMs)));
}

std::optional<std::string> MacMenuModel::freshestReadAgeCopy(Date now) const {
    for (const MacLogin& login : logins()) {
        if (login.reading)
            return compactAgeCopy(login.reading->readAtUnixMs, now);
    }
    return std::nullopt;
}

MacAccountDetail MacMenuModel::accountDetail(const MacLogin& login, Date now) const {
    MacAccountDetail detail{.login = login, .agents = agentRows(login)};
    if (!login.reading)
        return detail;
    for (const LimitWindow& window : login.reading->windows) {
        detail.windows.push_back(
            {window.id, window.label,
             UsageGrammar::percent(UsageGrammar::leftPermille(window.usedPermille)),
             window.usedPermille,
             UsageGrammar::resetCopy(window.resetsAtUnixMs, now, Locale(), TimeZone())});
    }
    detail.source = login.reading->source;
    detail.ageCopy = compactAgeCopy(login.reading->readAtUnixMs, now);
    return detail;
}

std::vector<MacAgentRow> MacMenuModel::agentRows(const MacLogin& login) const {
    std::vector<MacAgentRow> rows;
    if (login.accountId.empty())
        return rows;
    for (const Pane& pane : panes_.value()) {
        if (pane.exit || pane.usageAccountId != login.accountId)
            continue;
        const bool isRunning = pane.activity && pane.activity->kind == ChatActivityKind::running;
        rows.push_back({.paneId = pane.paneId,
                        .title = Text::trimmed(pane.title).empty() ? "Untitled pane" : pane.title,
                        .isWorking = pane.ambient == AmbientState::working || isRunning});
    }
    return rows;
}

std::vector<MacHookStatusRow> MacMenuModel::hookStatusRows(const std::vector<HookRow>& rows) {
    std::vector<MacHookStatusRow> statusRows;
    for (const auto& [engine, name] :
         {std::pair(HookEngine::claude, "Claude"), std::pair(HookEngine::codex, "Codex")}) {
        std::vector<HookRow> group;
        for (const HookRow& row : rows) {
            if (row.profile.engine == engine)
                group.push_back(row);
        }
        std::ranges::stable_sort(group, [](const HookRow& a, const HookRow& b) {
            return Text::compare(a.profile.profilePath, b.profile.profilePath) < 0;
        });
        for (const HookRow& row : group) {
            statusRows.emplace_back(
                group.size() == 1
                    ? name
                    : fmt::format("{} ({})", name, shortPath(row.profile.profilePath)),
                row);
        }
    }
    return statusRows;
}

std::string MacMenuModel::hooksSummaryLine(const std::vector<HookRow>& rows) {
    if (rows.empty())
        return "not installed";
    if (!hooksNeedsAttention(rows))
        return "all installed";
    return fmt::format("{} of {} installed", goodRowCount(rows), rows.size());
}

std::string MacMenuModel::hooksSummaryLine() const {
    return startupProbes().hooksChecked ? hooksSummaryLine(hooks()) : checkingText;
}

bool MacMenuModel::hooksNeedAttention() const {
    return startupProbes().hooksChecked && hooksNeedsAttention(hooks());
}

std::optional<bool> MacMenuModel::hooksRowHealthy() const {
    return startupProbes().hooksChecked ? std::optional(!hooksNeedAttention()) : std::nullopt;
}

std::string MacMenuModel::tamloSummaryLine(const std::optional<TamloState>& tamlo, bool checked) {
    if (!checked)
        return checkingText;
    if (!tamlo)
        return "not found";
    if (!tamlo->state)
        return "unknown";
    return match(
        *tamlo->state,
        [&](const TamloStateValue::Running&) { return "running · " + tamlo->installedVersion; },
        [](const TamloStateValue::Missing&) { return std::string("not found"); },
        [&](const TamloStateValue::BelowFloor&) {
            return "below floor · " + tamlo->installedVersion;
        },
        [](const TamloStateValue::Unreachable&) { return std::string("unreachable"); });
}

std::string MacMenuModel::tamloSummaryLine() const {
    return tamloSummaryLine(tamlo(), startupProbes().tamloChecked);
}

std::optional<bool> MacMenuModel::tamloRowHealthy() const {
    if (!startupProbes().tamloChecked)
        return std::nullopt;
    return tamlo() && tamlo()->state && holds<TamloStateValue::Running>(*tamlo()->state);
}

} // namespace velmor
