#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/DateText.h"
#include "VelmorPlatform/Time.h"

#include <optional>
#include <string>
#include <vector>

/// The one vocabulary for a login's usage. A ring draws what is used; a printed number states what
/// is left, because the user's question is how much room remains.
namespace velmor::UsageGrammar {

enum class Band { green, ember, red };

struct RowState {
    enum Kind {
        stale,
        unsupported,
        error,
        reported,
        live,
        paused,
        needsSignIn,
        allowAccess,
        lastKnown,
        none
    };

    Kind kind;
    /// The age for `stale`; the reading's message for `unsupported`, `error` and `reported`.
    std::string detail;

    std::string label() const;

    bool operator==(const RowState&) const = default;
};

/// Of the window that the reading names as its headline, if it has that window.
std::optional<std::uint32_t> headlineUsedPermille(const UsageReading& reading);

Band band(const UsageReading& reading);
Band band(std::uint32_t usedPermille, bool blocked);

std::uint32_t leftPermille(std::uint32_t usedPermille);

/// The room left in the headline window, by which lists of logins are ordered: 0 for a paused
/// login whatever its windows say, absent when the reading has no headline window.
std::optional<std::uint32_t> leftPermille(const UsageReading& reading);

/// Rounds halves up.
int percent(std::uint32_t permille);

/// "63% left · 37% used"
std::string leftUsedCopy(std::uint32_t usedPermille);

/// "63% left", or words for why there is no such number.
std::string leftPercentPhrase(const std::optional<UsageReading>& reading, Date now);

/// Why a reading has no number; empty when it has one.
std::string nonNumericPhrase(const UsageReading& reading, Date now);

RowState rowState(const std::optional<UsageReading>& reading, Date now);

/// "Resets in 5 min" within the hour, "Resets Tue 3:00 PM" within the week, then "Resets Mar 4".
std::optional<std::string> resetCopy(std::optional<std::uint64_t> resetsAtUnixMs, Date now,
                                     const Locale& locale, const TimeZone& timeZone);

/// The same for the middle of a line.
std::optional<std::string> inlineResetCopy(std::optional<std::uint64_t> resetsAtUnixMs, Date now,
                                           const Locale& locale, const TimeZone& timeZone);

std::string headlineTopic(std::string_view label);

std::string blockCopy(std::string_view reason);

/// The block's wording, with its end unless one of the windows shown already says it.
std::string blockLine(const UsageBlock& block, const std::vector<LimitWindow>& windowsShown,
                      Date now, const Locale& locale, const TimeZone& timeZone);

/// "read 5 min ago"
std::string ageCopy(std::uint64_t readAtUnixMs, Date now);

/// "59 s", "5 min", "1 hr", "2 days"
std::string bareAge(double elapsedMs);

} // namespace velmor::UsageGrammar
