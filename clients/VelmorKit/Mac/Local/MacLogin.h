#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/UsageGrammar.h"
#include "VelmorPlatform/Time.h"

#include <optional>
#include <string>

namespace velmor {

/// One AI-provider login, as the menu shows it.
struct MacLogin {
    enum class SignInDisplayState { notSignedIn, signedIn, checking, noReadingYet };

    static constexpr std::uint64_t staleThresholdMs = 45 * 60 * 1000;
    static constexpr std::string_view noReadingYetCopy = "no reading yet";

    std::string engine;
    /// Empty for a login that the service could not identify.
    std::string accountId;
    std::string label;
    std::string plan;
    std::string email;
    std::optional<UsageReading> reading;

    bool operator==(const MacLogin&) const = default;

    /// The engine and the account id, or the label in place of an empty one.
    std::string id() const;

    EngineMark mark() const;

    /// These three describe the reading's headline window, and are absent without one.
    std::optional<std::uint32_t> usedPermille() const;
    std::optional<int> leftPercent() const;
    std::optional<std::string> resetCopy(Date now) const;

    /// Absent without a reading.
    std::optional<UsageGrammar::Band> band() const;

    bool isBlocked() const { return reading && reading->block; }
    bool isStale(Date now) const;

    std::optional<std::string> planPillText() const;

    SignInDisplayState signInDisplayState(bool usageChecked) const;

    /// The line under the login's name.
    std::string signInSubline(bool usageChecked) const;
};

} // namespace velmor
