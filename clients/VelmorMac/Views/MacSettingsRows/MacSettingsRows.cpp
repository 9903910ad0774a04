#include "VelmorMac/Views/MacSettingsRows/MacSettingsRows.h"

#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"

namespace velmor::MacSettingsRows {
namespace {

QString slotName(SlotIcon slot) {
    switch (slot) {
    case SlotIcon::sending:
        return QStringLiteral("sending");
    case SlotIcon::healthy:
        return QStringLiteral("healthy");
    case SlotIcon::warning:
        break;
    }
    return QStringLiteral("warning");
}

} // namespace

HarnessRow harnessRow(const MacLogin& login, bool shown, bool usageChecked) {
    using State = MacLogin::SignInDisplayState;

    HarnessRow row;
    const QString id = toQString(login.id());
    row.loginId = id;
    row.identifier = QStringLiteral("mac.settings.harness.") + id;
    row.mark = engineMarkLook(login.mark());
    row.label = toQString(login.label);
    row.shown = shown;
    row.switchIdentifier = QStringLiteral("mac.settings.showInMenu.") + id;
    row.switchLabel = localized("Shown in menu bar for %1").arg(row.label);

    const auto plan = login.planPillText();
    const QString email = toQString(login.email);
    switch (login.signInDisplayState(usageChecked)) {
    case State::notSignedIn:
        row.subline = localized("not signed in");
        break;
    case State::checking:
        row.subline = localized("checking…");
        break;
    case State::signedIn:
        row.sublineIsEmail = !email.isEmpty();
        row.subline = !email.isEmpty() ? email
                      : plan           ? toQString(*plan)
                                       : QStringLiteral("signed in");
        if (!email.isEmpty() && plan)
            row.sublinePlanSuffix = localized(" · %1").arg(toQString(*plan));
        break;
    case State::noReadingYet:
        // Without a reading the plan is not told after the e-mail.
        row.sublineIsEmail = !email.isEmpty();
        row.subline = !email.isEmpty() ? email
                      : plan           ? toQString(*plan)
                                       : localized(MacLogin::noReadingYetCopy.data());
        break;
    }
    row.accessibleLabel = localized("%1, %2").arg(row.label, row.subline + row.sublinePlanSuffix);
    return row;
}

HookRow hookRow(const MacHookStatusRow& source, const MacHookInstallController& controller) {
    HookRow row;
    row.rowId = toQString(source.id());
    row.identifier = QStringLiteral("mac.settings.hook.") + toQString(source.label).toLower();
    row.label = toQString(source.label);
    const std::string id = source.id();
    const bool sending = controller.isSending(id);
    const bool done = controller.isDone(id);
    const bool installs = source.action == HookAction::install;
    const bool updates = source.action == HookAction::update;

    if (sending && installs)
        row.status = QStringLiteral("installing…");
    else if (sending && updates)
        row.status = QStringLiteral("updating…");
    else if (done)
        row.status = QStringLiteral("installed");
    else
        row.status = toQString(source.sub);

    row.slot = sending                    ? SlotIcon::sending
               : done || source.isHealthy ? SlotIcon::healthy
                                          : SlotIcon::warning;

    if (!done && installs)
        row.pillTitle = sending ? QStringLiteral("Installing…") : QStringLiteral("Install");
    else if (!done && updates)
        row.pillTitle = sending ? QStringLiteral("Updating…") : QStringLiteral("Update");
    row.pillDisabled = sending || done || controller.isRunningAll();
    row.pillIdentifier = QStringLiteral("mac.settings.hook.%1.action").arg(row.rowId);
    row.pillLabel = localized("%1 hooks for %2").arg(row.pillTitle, row.label);

    if (const auto error = controller.error(id))
        row.error = toQString(*error);
    row.errorIdentifier = QStringLiteral("mac.settings.hook.%1.error").arg(row.rowId);
    row.accessibleLabel = row.label + QLatin1Char(' ') + row.status;
    return row;
}

bool canSend(const MacHookStatusRow& row, const MacHookInstallController& controller) {
    const std::string id = row.id();
    return !controller.isSending(id) && !controller.isDone(id) && !controller.isRunningAll();
}

ThisMacRow thisMacRow(QString label, QString value, std::optional<Trailing> trailing) {
    ThisMacRow row;
    row.identifier = QStringLiteral("mac.settings.thisMac.") + label.toLower();
    row.accessibleLabel = label + QLatin1Char(' ') + value;
    row.label = std::move(label);
    row.value = std::move(value);
    if (trailing) {
        if (const auto* check = std::get_if<Check>(&*trailing))
            row.trailing = check->healthy ? QStringLiteral("healthy") : QStringLiteral("attention");
        else
            row.trailing = QStringLiteral("chevron");
    }
    return row;
}

QVariantMap HarnessRow::toVariant() const {
    return {{"loginId", loginId},
            {"identifier", identifier},
            {"mark", mark},
            {"label", label},
            {"subline", subline},
            {"sublineIsEmail", sublineIsEmail},
            {"sublinePlanSuffix", sublinePlanSuffix},
            {"shown", shown},
            {"switchIdentifier", switchIdentifier},
            {"switchLabel", switchLabel},
            {"accessibleLabel", accessibleLabel}};
}

QVariantMap HookRow::toVariant() const {
    return {{"rowId", rowId},
            {"identifier", identifier},
            {"label", label},
            {"status", status},
            {"slot", slotName(slot)},
            {"pillTitle", pillTitle},
            {"pillDisabled", pillDisabled},
            {"pillIdentifier", pillIdentifier},
            {"pillLabel", pillLabel},
            {"hasError", error.has_value()},
            {"error", error.value_or(QString())},
            {"errorIdentifier", errorIdentifier},
            {"accessibleLabel", accessibleLabel}};
}

QVariantMap ThisMacRow::toVariant() const {
    return {{"identifier", identifier},
            {"label", label},
            {"value", value},
            {"trailing", trailing},
            {"accessibleLabel", accessibleLabel}};
}

} // namespace velmor::MacSettingsRows
