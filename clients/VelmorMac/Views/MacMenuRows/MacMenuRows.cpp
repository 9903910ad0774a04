#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"

#include <QStringList>

#include <algorithm>

namespace velmor::MacMenuRows {
namespace {

constexpr std::uint32_t fullRingPermille = 1000;

QString detailTone(const MacLogin& login) {
    if (!login.reading)
        return QStringLiteral("muted");
    if (login.reading->block)
        return QStringLiteral("red");
    const auto used = UsageGrammar::headlineUsedPermille(*login.reading);
    return used && *used >= 500 ? QStringLiteral("ember") : QStringLiteral("green");
}

QString routeWord(LocalRoute route) {
    switch (route) {
    case LocalRoute::lan:
        return localized("LAN");
    case LocalRoute::relay:
        return localized("Relay");
    case LocalRoute::unspecified:
        break;
    }
    return {};
}

} // namespace

UsageRow usageRow(const MacLogin& login, Date now, const AgentMarkImages& marks) {
    UsageRow row;
    row.identifier = QStringLiteral("mac.menu.usage.") + toQString(login.id());
    row.engineLook = engineMarkLook(login.mark(), marks);
    row.label = toQString(login.label);
    const auto plan = login.planPillText();
    row.planPill = plan ? toQString(*plan) : QString();

    const auto left = login.leftPercent();
    if (left) {
        QStringList parts{localized("%1% left").arg(*left)};
        if (const auto reset = login.resetCopy(now))
            parts << toQString(*reset);
        row.detail = parts.join(QStringLiteral(" · "));
        row.ringCenter = QString::number(*left);
    } else {
        row.detail = localized(MacLogin::noReadingYetCopy.data());
    }
    row.detailTone = detailTone(login);
    // The service's count may be any size; the ring draws nothing beyond a full circle.
    if (const auto used = login.usedPermille())
        row.ringUsedPermille = std::min<std::uint32_t>(*used, fullRingPermille);
    row.ringBlocked = login.isBlocked();

    QStringList spoken{row.label};
    if (!row.planPill.isEmpty())
        spoken << row.planPill;
    spoken << row.detail;
    row.accessibleLabel = spoken.join(QStringLiteral(", "));
    return row;
}

PairedDeviceRow pairedDeviceRow(const MacPairedDevice& device) {
    PairedDeviceRow row;
    row.deviceId = toQString(device.deviceId);
    row.revokeIdentifier = QStringLiteral("mac.menu.revoke.") + row.deviceId;
    row.name = toQString(device.displayName());
    const QString fingerprint = QStringLiteral("SHA256:") + toQString(device.fingerprintHeadTail());
    if (device.connected) {
        QStringList parts{localized("connected")};
        if (const QString route = routeWord(device.route); !route.isEmpty())
            parts << route;
        parts << fingerprint;
        row.detail = parts.join(QStringLiteral(" · "));
    } else {
        row.detail = localized("offline") + QStringLiteral(" · ") + fingerprint;
    }
    row.connected = device.connected;
    row.revokeLabel = localized("Revoke %1").arg(toQString(device.revokeName()));
    return row;
}

HealthRow healthRow(QString title, QString detail, std::optional<bool> isHealthy,
                    QString identifier, bool detailColorFollowsHealth) {
    HealthRow row;
    row.identifier = std::move(identifier);
    row.title = std::move(title);
    row.detail = std::move(detail);
    row.detailTone = detailColorFollowsHealth && isHealthy == false ? QStringLiteral("ember")
                                                                    : QStringLiteral("muted");
    row.accessibleLabel = row.title + QLatin1Char(' ') + row.detail;
    if (isHealthy) {
        row.mark = *isHealthy ? QStringLiteral("healthy") : QStringLiteral("attention");
        row.accessibleLabel +=
            QLatin1Char(' ') + (*isHealthy ? localized("healthy") : localized("needs attention"));
    }
    return row;
}

QString replacementFailureLine(const MacReplacementFailure& failure) {
    const char* step = "";
    switch (failure.step) {
    case MacReplacementStep::quiesce:
        step = "Stopping the previous velmord";
        break;
    case MacReplacementStep::recover:
        step = "Recovering velmord state";
        break;
    case MacReplacementStep::restart:
        step = "Restarting velmord";
        break;
    }
    return localized(step) + QStringLiteral(": ") + toQString(failure.message);
}

QVariantMap UsageRow::toVariant() const {
    return {{"identifier", identifier},
            {"engineLook", engineLook},
            {"label", label},
            {"planPill", planPill},
            {"detail", detail},
            {"detailTone", detailTone},
            {"ringUsedPermille", ringUsedPermille},
            {"ringBlocked", ringBlocked},
            {"ringCenter", ringCenter},
            {"accessibleLabel", accessibleLabel}};
}

QVariantMap PairedDeviceRow::toVariant() const {
    return {{"deviceId", deviceId},   {"revokeIdentifier", revokeIdentifier},
            {"name", name},           {"detail", detail},
            {"connected", connected}, {"revokeLabel", revokeLabel}};
}

QVariantMap HealthRow::toVariant() const {
    return {{"identifier", identifier}, {"title", title}, {"detail", detail},
            {"detailTone", detailTone}, {"mark", mark},   {"accessibleLabel", accessibleLabel}};
}

} // namespace velmor::MacMenuRows
