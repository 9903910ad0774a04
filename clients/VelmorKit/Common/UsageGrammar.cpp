#include "VelmorKit/Common/UsageGrammar.h"

#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

namespace velmor::UsageGrammar {
namespace {

constexpr std::uint32_t fullPermille = 1000;
constexpr std::uint32_t emberPermille = 500;
constexpr Seconds liveFor = 5min;

double elapsedMs(std::uint64_t sinceUnixMs, Date now) {
    return static_cast<double>(saturatingSubtract(unixMs(now), sinceUnixMs));
}

} // namespace

std::string RowState::label() const {
    switch (kind) {
    case stale:
        return "stale · " + detail;
    case unsupported:
        return detail.empty() ? "unsupported" : detail;
    case error:
        return detail.empty() ? "error" : detail;
    case reported:
        return detail;
    case live:
        return "live";
    case paused:
        return "paused";
    case needsSignIn:
        return "needs sign-in";
    case allowAccess:
        return "allow access";
    case lastKnown:
        return "last known";
    case none:
        return "—";
    }
    std::unreachable();
}

std::optional<std::uint32_t> headlineUsedPermille(const UsageReading& reading) {
    const auto window = std::ranges::find(reading.windows, reading.headlineId, &LimitWindow::id);
    return window == reading.windows.end() ? std::nullopt : std::optional(window->usedPermille);
}

Band band(const UsageReading& reading) {
    return band(headlineUsedPermille(reading).value_or(0), reading.block.has_value());
}

Band band(std::uint32_t usedPermille, bool blocked) {
    if (blocked)
        return Band::red;
    return usedPermille >= emberPermille ? Band::ember : Band::green;
}

std::uint32_t leftPermille(std::uint32_t usedPermille) {
    return saturatingSubtract(fullPermille, usedPermille);
}

std::optional<std::uint32_t> leftPermille(const UsageReading& reading) {
    if (reading.block)
        return 0;
    const auto used = headlineUsedPermille(reading);
    return used ? std::optional(leftPermille(*used)) : std::nullopt;
}

int percent(std::uint32_t permille) {
    return static_cast<int>((std::uint64_t{permille} + 5) / 10);
}

std::string leftUsedCopy(std::uint32_t usedPermille) {
    return fmt::format("{}% left · {}% used", percent(leftPermille(usedPermille)),
                       percent(std::min(usedPermille, fullPermille)));
}

std::string leftPercentPhrase(const std::optional<UsageReading>& reading, Date now) {
    if (!reading)
        return "no reading";
    if (reading->block)
        return "paused";
    if (const auto used = headlineUsedPermille(*reading))
        return fmt::format("{}% left", percent(leftPermille(*used)));
    return nonNumericPhrase(*reading, now);
}

std::string nonNumericPhrase(const UsageReading& reading, Date now) {
    if (headlineUsedPermille(reading))
        return {};
    return reading.message.empty() ? rowState(reading, now).label() : reading.message;
}

RowState rowState(const std::optional<UsageReading>& reading, Date now) {
    if (!reading)
        return {RowState::none};
    if (reading->block)
        return {RowState::paused};

    const std::string& message = reading->message;
    const double elapsed = elapsedMs(reading->readAtUnixMs, now);
    const RowState stale{RowState::stale, bareAge(elapsed)};
    RowState reported{RowState::reported, message};
    switch (reading->status) {
    case UsageStatus::usageOk:
        if (!headlineUsedPermille(*reading) && !message.empty())
            return reported;
        return reading->official && Seconds(elapsed / 1000) < liveFor ? RowState{RowState::live}
                                                                      : stale;
    case UsageStatus::usageStale:
        return reading->official ? stale : RowState{RowState::lastKnown};
    case UsageStatus::usageNeedsAuth:
        return message.empty() ? RowState{RowState::needsSignIn} : reported;
    case UsageStatus::usageAccessDenied:
        return message.empty() ? RowState{RowState::allowAccess} : reported;
    case UsageStatus::usageUnsupported:
        return {RowState::unsupported, message};
    case UsageStatus::usageError:
        return {RowState::error, message};
    }
    std::unreachable();
}

std::optional<std::string> resetCopy(std::optional<std::uint64_t> resetsAtUnixMs, Date now,
                                     const Locale& locale, const TimeZone& timeZone) {
    if (!resetsAtUnixMs)
        return std::nullopt;
    const Date reset = dateFromUnixMs(*resetsAtUnixMs);
    const Seconds remaining = reset - now;
    if (remaining < 1h)
        return fmt::format("Resets in {} min", std::max(1, saturated<int>(remaining / 1min)));
    const char* pattern = remaining < std::chrono::weeks(1) ? "EEE h:mm a" : "MMM d";
    return "Resets " + formatDate(reset, pattern, locale, timeZone);
}

std::optional<std::string> inlineResetCopy(std::optional<std::uint64_t> resetsAtUnixMs, Date now,
                                           const Locale& locale, const TimeZone& timeZone) {
    const auto copy = resetCopy(resetsAtUnixMs, now, locale, timeZone);
    return copy ? std::optional(Text::replacing(*copy, "Resets ", "resets ")) : std::nullopt;
}

std::string headlineTopic(std::string_view label) {
    return std::string(label == "Current session" ? "session" : label);
}

std::string blockCopy(std::string_view reason) {
    if (reason == "rate_limit_reached")
        return "Limit reached";
    if (reason == "workspace_owner_credits_depleted" ||
        reason == "workspace_member_credits_depleted")
        return "Workspace credits used up";
    if (reason == "workspace_owner_usage_limit_reached" ||
        reason == "workspace_member_usage_limit_reached")
        return "Workspace limit reached";
    return "Usage paused";
}

std::string blockLine(const UsageBlock& block, const std::vector<LimitWindow>& windowsShown,
                      Date now, const Locale& locale, const TimeZone& timeZone) {
    const auto reset = inlineResetCopy(block.resetsAtUnixMs, now, locale, timeZone);
    if (!reset ||
        std::ranges::count(windowsShown, block.resetsAtUnixMs, &LimitWindow::resetsAtUnixMs) > 0)
        return blockCopy(block.reason);
    return blockCopy(block.reason) + " · " + *reset;
}

std::string ageCopy(std::uint64_t readAtUnixMs, Date now) {
    return fmt::format("read {} ago", bareAge(elapsedMs(readAtUnixMs, now)));
}

std::string bareAge(double elapsedMs) {
    const std::chrono::seconds age(saturated<std::int64_t>(std::max(0.0, elapsedMs / 1000)));
    if (age < 1min)
        return fmt::format("{} s", age / 1s);
    if (age < 1h)
        return fmt::format("{} min", age / 1min);
    if (age < 24h)
        return fmt::format("{} hr", age / 1h);
    return fmt::format("{} days", age / 24h);
}

} // namespace velmor::UsageGrammar
