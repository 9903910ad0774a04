#include "VelmorKit/Mac/Local/MacLogin.h"

#include "VelmorPlatform/Text.h"

#include <algorithm>

namespace velmor {
namespace {

const LimitWindow* headlineWindow(const std::optional<UsageReading>& reading) {
    if (!reading)
        return nullptr;
    const auto found = std::ranges::find(reading->windows, reading->headlineId, &LimitWindow::id);
    return found == reading->windows.end() ? nullptr : &*found;
}

} // namespace

std::string MacLogin::id() const {
    return engine + ':' + (accountId.empty() ? label : accountId);
}

EngineMark MacLogin::mark() const {
    return EngineMark(engine);
}

std::optional<std::uint32_t> MacLogin::usedPermille() const {
    return reading ? UsageGrammar::headlineUsedPermille(*reading) : std::nullopt;
}

std::optional<int> MacLogin::leftPercent() const {
    const auto used = usedPermille();
    return used ? std::optional(UsageGrammar::percent(UsageGrammar::leftPermille(*used)))
                : std::nullopt;
}

std::optional<std::string> MacLogin::resetCopy(Date now) const {
    const LimitWindow* window = headlineWindow(reading);
    if (!window)
        return std::nullopt;
    return UsageGrammar::resetCopy(window->resetsAtUnixMs, now, Locale(), TimeZone());
}

std::optional<UsageGrammar::Band> MacLogin::band() const {
    return reading ? std::optional(UsageGrammar::band(*reading)) : std::nullopt;
}

bool MacLogin::isStale(Date now) const {
    if (!reading)
        return false;
    // Within the last millisecond too: whole milliseconds would round the age down.
    const double nowMs = now.time_since_epoch().count() * 1000;
    return nowMs - static_cast<double>(reading->readAtUnixMs) > staleThresholdMs;
}

std::optional<std::string> MacLogin::planPillText() const {
    return plan.empty() ? std::nullopt : std::optional(Text::capitalized(plan));
}

MacLogin::SignInDisplayState MacLogin::signInDisplayState(bool usageChecked) const {
    using enum SignInDisplayState;
    if (reading)
        return reading->status == UsageStatus::usageNeedsAuth ? notSignedIn : signedIn;
    return usageChecked ? noReadingYet : checking;
}

std::string MacLogin::signInSubline(bool usageChecked) const {
    const SignInDisplayState state = signInDisplayState(usageChecked);
    if (state == SignInDisplayState::notSignedIn)
        return "not signed in";
    if (state == SignInDisplayState::checking)
        return "checking…";

    const auto planText = planPillText();
    if (!email.empty())
        return reading && planText ? email + " · " + *planText : email;
    return planText.value_or(reading ? "signed in" : std::string(noReadingYetCopy));
}

} // namespace velmor
