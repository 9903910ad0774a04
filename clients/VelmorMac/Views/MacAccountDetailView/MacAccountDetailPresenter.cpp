#include "VelmorMac/Views/MacAccountDetailView/MacAccountDetailPresenter.h"

#include "VelmorMac/Views/MacScreenHeight.h"

#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"

#include <algorithm>
#include <ranges>
#include <tuple>

namespace velmor {
namespace {

constexpr std::uint32_t wholePermille = 1000;

MacAccountScreen::Window windowOf(const MacAccountDetail::Window& window) {
    MacAccountScreen::Window row;
    row.identifier = QStringLiteral("mac.account.window.") + toQString(window.id);
    row.label = toQString(window.label);
    row.leftText = localized("%1% left").arg(window.leftPercent);
    row.resetCopy = toQString(window.resetCopy.value_or(""));
    row.leftFraction =
        (wholePermille - std::min(window.usedPermille, wholePermille)) / double(wholePermille);
    row.accessibleLabel =
        row.label + QStringLiteral(", ") + localized("%1 percent left").arg(window.leftPercent);
    if (window.resetCopy)
        row.accessibleLabel += QStringLiteral(", ") + row.resetCopy;
    return row;
}

MacAccountScreen::Agent agentOf(const MacAgentRow& agent) {
    MacAccountScreen::Agent row;
    row.identifier = QStringLiteral("mac.account.agent.") + toQString(agent.paneId);
    row.title = toQString(agent.title);
    if (agent.tokensUsed)
        row.tokensLine = localized("%1 tokens used").arg(*agent.tokensUsed);
    row.stateLabel = localized(agent.stateLabel().c_str());
    row.working = agent.isWorking;
    row.accessibleLabel = row.title + QStringLiteral(", ") + row.stateLabel;
    return row;
}

} // namespace

QVariantMap MacAccountScreen::Window::toVariant() const {
    return {{"identifier", identifier},     {"label", label},
            {"leftText", leftText},         {"resetCopy", resetCopy},
            {"leftFraction", leftFraction}, {"accessibleLabel", accessibleLabel}};
}

QVariantMap MacAccountScreen::Agent::toVariant() const {
    return {{"identifier", identifier}, {"title", title},     {"tokensLine", tokensLine},
            {"stateLabel", stateLabel}, {"working", working}, {"accessibleLabel", accessibleLabel}};
}

MacShownLogin::MacShownLogin(const std::vector<MacLogin>& logins, MacLogin login)
    : copy_(std::move(login)),
      idShared_(std::ranges::count(logins, copy_.id(), &MacLogin::id) > 1) {
    const auto chosen = std::ranges::find(logins, copy_);
    if (chosen != logins.end())
        place_ = static_cast<std::size_t>(std::count_if(
            logins.begin(), chosen, [this](const MacLogin& other) { return isAlike(other); }));
}

MacLogin MacShownLogin::in(const std::vector<MacLogin>& logins) const {
    auto alike = logins |
                 std::views::filter([this](const MacLogin& login) { return isAlike(login); }) |
                 std::views::drop(place_);
    if (!alike.empty())
        return alike.front();
    if (!idShared_ && std::ranges::count(logins, copy_.id(), &MacLogin::id) == 1)
        return *std::ranges::find(logins, copy_.id(), &MacLogin::id);
    return copy_;
}

bool MacShownLogin::isAlike(const MacLogin& login) const {
    return std::tie(login.engine, login.accountId, login.label, login.plan, login.email) ==
           std::tie(copy_.engine, copy_.accountId, copy_.label, copy_.plan, copy_.email);
}

MacAccountScreen MacAccountScreen::of(const MacAccountDetail& detail, bool shownInMenuBar,
                                      const AgentMarkImages& marks) {
    MacAccountScreen screen;
    const MacLogin& login = detail.login;
    screen.engineLook = engineMarkLook(login.mark(), marks);
    screen.label = toQString(login.label);
    screen.planPill = toQString(login.planPillText().value_or(""));
    screen.email = toQString(login.email);
    screen.shownInMenuBar = shownInMenuBar;
    for (const MacAccountDetail::Window& window : detail.windows)
        screen.windows.push_back(windowOf(window));
    screen.sourceLine = toQString(detail.source) + QStringLiteral(" · cli");
    screen.ageCopy = toQString(detail.ageCopy.value_or(""));
    screen.agentsTitle = localized("Agents on this Mac · %1").arg(detail.agents.size());
    for (const MacAgentRow& agent : detail.agents)
        screen.agents.push_back(agentOf(agent));
    return screen;
}

QVariantMap MacAccountScreen::values() const {
    return {{"engineLook", engineLook},
            {"label", label},
            {"planPill", planPill},
            {"email", email},
            {"shownInMenuBar", shownInMenuBar},
            {"sourceLine", sourceLine},
            {"ageCopy", ageCopy},
            {"agentsTitle", agentsTitle},
            {"hasAgents", !agents.empty()}};
}

MacAccountDetailPresenter::MacAccountDetailPresenter(
    const MacMenuModel& menu, MacLogin login, std::function<Date()> now, MacAccountActions actions,
    MacScreenHeight::VisibleHeight screenVisibleHeight)
    : actions_(std::move(actions)),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      screen_(
          [&menu, shown = MacShownLogin(menu.logins(), std::move(login)), now = std::move(now)] {
              const MacLogin fresh = shown.in(menu.logins());
              return MacAccountScreen::of(menu.accountDetail(fresh, now()),
                                          menu.isShownInMenuBar(fresh));
          },
          [this] {
              publish();
              Q_EMIT screenChanged();
          }) {
    publish();
}

void MacAccountDetailPresenter::publish() {
    const MacAccountScreen& screen = screen_.value();
    assignValues(values_, screen.values());
    windows_.assign(screen.windows);
    agents_.assign(screen.agents);
}

void MacAccountDetailPresenter::back() {
    // A copy: leaving the screen destroys this presenter while the action runs.
    if (auto action = actions_.onBack)
        action();
}

void MacAccountDetailPresenter::toggleMenuBar(bool shown) {
    if (auto action = actions_.onToggleMenuBar)
        action(shown);
}

} // namespace velmor
