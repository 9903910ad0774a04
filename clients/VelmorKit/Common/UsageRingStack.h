#pragma once

#include "VelmorKit/Common/SubscriptionLogin.h"
#include "VelmorPlatform/Time.h"

#include <QVariantList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The rings of up to three logins, one inside the other, as the dock's usage button and the
/// screens that show several logins draw them.
namespace velmor::UsageRingStack {

/// The first login gets the outer ring; a fourth gets none.
inline constexpr std::array<double, 3> diameters{46, 36, 26};

struct Ring {
    double diameter;
    std::optional<std::uint32_t> usedPermille;
    bool blocked;
    bool isRunning;

    bool operator==(const Ring&) const = default;
};

/// The logins that the stack shows: the first three.
std::span<const SubscriptionLogin> shown(std::span<const SubscriptionLogin> logins);

std::vector<Ring> rings(std::span<const SubscriptionLogin> logins);

/// Whether any of the login's panes is working.
bool isRunning(const SubscriptionLogin& login);

/// What the usage button says of the logins: "work, 63% left; home, no reading".
std::string accessibilityValue(std::span<const SubscriptionLogin> logins, Date now);

/// The rings as the QML ring stack takes them.
QVariantList toVariant(const std::vector<Ring>& rings);

} // namespace velmor::UsageRingStack
