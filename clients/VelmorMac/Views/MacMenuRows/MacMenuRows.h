#pragma once

#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorKit/Mac/Local/MacLogin.h"
#include "VelmorKit/Mac/Local/MacPairedDevice.h"
#include "VelmorKit/Mac/Update/MacUpdateModel.h"
#include "VelmorMac/Views/MacLocalized.h"
#include "VelmorPlatform/QtText.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

/// The texts and tones of the main menu's rows, worked out from the values that a row is given.
/// A tone is the name of a colour token ("green", "ember"), which the view looks up.
namespace velmor::MacMenuRows {

struct UsageRow {
    QString identifier;
    /// How the engine's mark is drawn.
    QVariantMap engineLook;
    QString label;
    /// Empty without a plan.
    QString planPill;
    QString detail;
    QString detailTone;
    /// The ring's used share, at most 1000; -1 without one.
    int ringUsedPermille = -1;
    bool ringBlocked = false;
    /// Empty without a left percent.
    QString ringCenter;
    QString accessibleLabel;

    bool operator==(const UsageRow&) const = default;
    QVariantMap toVariant() const;
};

/// One login with its usage, as its reset wording reads at `now`; `marks` draw the engine.
UsageRow usageRow(const MacLogin& login, Date now,
                  const AgentMarkImages& marks = agentMarkImages());

struct PairedDeviceRow {
    QString deviceId;
    QString revokeIdentifier;
    QString name;
    QString detail;
    bool connected = false;
    QString revokeLabel;

    bool operator==(const PairedDeviceRow&) const = default;
    QVariantMap toVariant() const;
};

PairedDeviceRow pairedDeviceRow(const MacPairedDevice& device);

struct HealthRow {
    QString identifier;
    QString title;
    QString detail;
    QString detailTone;
    /// "healthy", "attention", or empty without a verdict.
    QString mark;
    QString accessibleLabel;

    bool operator==(const HealthRow&) const = default;
    QVariantMap toVariant() const;
};

HealthRow healthRow(QString title, QString detail, std::optional<bool> isHealthy,
                    QString identifier, bool detailColorFollowsHealth);

/// "Restarting velmord: " and the failure's message.
QString replacementFailureLine(const MacReplacementFailure& failure);

} // namespace velmor::MacMenuRows
