#include "VelmorKit/Common/UsageRingStack.h"

#include "VelmorKit/Common/UsageGrammar.h"

#include <QVariantMap>

#include <algorithm>

namespace velmor::UsageRingStack {

std::span<const SubscriptionLogin> shown(std::span<const SubscriptionLogin> logins) {
    return logins.first(std::min(logins.size(), diameters.size()));
}

bool isRunning(const SubscriptionLogin& login) {
    return std::ranges::any_of(login.panes, &SubscriptionPane::isWorking);
}

std::vector<Ring> rings(std::span<const SubscriptionLogin> logins) {
    std::vector<Ring> rings;
    for (std::size_t index = 0; const SubscriptionLogin& login : shown(logins)) {
        const auto& reading = login.reading;
        rings.push_back({diameters[index++],
                         reading ? UsageGrammar::headlineUsedPermille(*reading) : std::nullopt,
                         reading && reading->block.has_value(), isRunning(login)});
    }
    return rings;
}

std::string accessibilityValue(std::span<const SubscriptionLogin> logins, Date now) {
    std::string value;
    for (const SubscriptionLogin& login : shown(logins)) {
        std::string phrase;
        if (!login.reading)
            phrase = "no reading";
        else if (login.reading->block)
            phrase = "paused";
        else if (const auto used = UsageGrammar::headlineUsedPermille(*login.reading))
            phrase =
                std::to_string(UsageGrammar::percent(UsageGrammar::leftPermille(*used))) + "% left";
        else
            phrase = UsageGrammar::nonNumericPhrase(*login.reading, now);
        if (!value.empty())
            value += "; ";
        value += login.label + ", " + phrase;
    }
    return value;
}

QVariantList toVariant(const std::vector<Ring>& rings) {
    QVariantList list;
    for (const Ring& ring : rings)
        list.append(QVariantMap{
            {QStringLiteral("diameter"), ring.diameter},
            {QStringLiteral("usedPermille"),
             ring.usedPermille
                 ? static_cast<int>(std::min<std::uint32_t>(*ring.usedPermille, INT32_MAX))
                 : -1},
            {QStringLiteral("blocked"), ring.blocked},
            {QStringLiteral("isRunning"), ring.isRunning},
        });
    return list;
}

} // namespace velmor::UsageRingStack
