#pragma once

#include "VelmorKit/Mac/Local/MacHookInstallController.h"
#include "VelmorKit/Mac/Local/MacLogin.h"

#include <QString>
#include <QVariantMap>

#include <variant>

/// The texts and flags of the settings screen's rows: one login with its menu-bar switch, one hook
/// profile with its install pill, and one fact about this Mac.
namespace velmor::MacSettingsRows {

struct HarnessRow {
    QString loginId;
    QString identifier;
    /// The engine's mark, as `EngineMarkIcon` draws it.
    QVariantMap mark;
    QString label;
    /// The sign-in summary under the label. An e-mail gives way in its middle; the plan after it
    /// (" · Pro") stays whole.
    QString subline;
    bool sublineIsEmail = false;
    QString sublinePlanSuffix;
    bool shown = false;
    QString switchIdentifier;
    QString switchLabel;
    QString accessibleLabel;

    bool operator==(const HarnessRow&) const = default;
    QVariantMap toVariant() const;
};

HarnessRow harnessRow(const MacLogin& login, bool shown, bool usageChecked);

/// The mark at the end of a hook row.
enum class SlotIcon { sending, healthy, warning };

struct HookRow {
    QString rowId;
    QString identifier;
    QString label;
    QString status;
    SlotIcon slot = SlotIcon::warning;
    /// Empty without a pill.
    QString pillTitle;
    bool pillDisabled = false;
    QString pillIdentifier;
    QString pillLabel;
    /// The last failed install's message, verbatim, while there is one.
    std::optional<QString> error;
    QString errorIdentifier;
    QString accessibleLabel;

    bool operator==(const HookRow&) const = default;
    QVariantMap toVariant() const;
};

/// The row as the controller's sending, done and failed states show it.
HookRow hookRow(const MacHookStatusRow& row, const MacHookInstallController& controller);

/// Whether a tap on the row's pill starts an install: not while it is sent or done, nor while
/// every row is being installed.
bool canSend(const MacHookStatusRow& row, const MacHookInstallController& controller);

struct Check {
    bool healthy = false;
    bool operator==(const Check&) const = default;
};
struct Chevron {
    bool operator==(const Chevron&) const = default;
};
using Trailing = std::variant<Check, Chevron>;

struct ThisMacRow {
    QString identifier;
    QString label;
    QString value;
    /// "healthy", "attention", "chevron", or empty without a mark.
    QString trailing;
    QString accessibleLabel;

    bool operator==(const ThisMacRow&) const = default;
    QVariantMap toVariant() const;
};

ThisMacRow thisMacRow(QString label, QString value, std::optional<Trailing> trailing);

} // namespace velmor::MacSettingsRows
