#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"

#include "VelmorMac/Views/MacScreenHeight.h"

#include <algorithm>
#include <utility>

namespace velmor {
namespace {

/// Calls an action that may have been left out. The action and its arguments are copies: an
/// action that changes the route destroys this presenter while it runs.
template <class Action, class... Arguments>
void call(Action action, Arguments... arguments) {
    if (action)
        action(arguments...);
}

} // namespace

QString velmorCopy(const std::optional<MacUpdateInputs>& inputs) {
    if (!inputs)
        return {};
    if (inputs->latestVersion.empty())
        return toQString(inputs->daemonVersion);
    return toQString(inputs->daemonVersion) + QStringLiteral(" · ") +
           (inputs->updateAvailable ? localized("update available") : localized("up to date"));
}

MacMenuScreen MacMenuScreen::of(const MacMenuModel& menu, const MacMenuInputs& inputs,
                                bool showsRemoveRow, const std::optional<MacNewPhone>& newPhone) {
    using MacMenuRows::healthRow;
    MacMenuScreen screen;
    const Date now = inputs.now();
    const MacSetupModel::Screen setup = inputs.setupScreen();
    const std::optional<MacUpdateInputs> update = inputs.updateInputs();

    screen.hostName = toQString(inputs.hostName());
    screen.serviceStopped = holds<MacSetupModel::Screen::ServiceTurnedOff>(setup);
    if (const auto failure = inputs.replacementFailure())
        screen.replacementFailureLine = MacMenuRows::replacementFailureLine(*failure);
    screen.showsTurnedOffBanner = screen.serviceStopped;
    screen.showsApprovalBanner = holds<MacSetupModel::Screen::AllowInLoginItems>(setup);

    screen.logins = menu.visibleLogins();
    if (!screen.logins.empty()) {
        screen.usage = Usage::logins;
        screen.usageAge = toQString(menu.freshestReadAgeCopy(now).value_or(""));
        for (const MacLogin& login : screen.logins)
            screen.usageRows.push_back(MacMenuRows::usageRow(login, now));
    } else if (!menu.startupProbes().usageChecked) {
        screen.usage = Usage::checking;
    }

    screen.devices = menu.pairedDevices();
    screen.pairedCount = localized("%1 paired").arg(screen.devices.size());
    for (const MacPairedDevice& device : screen.devices)
        screen.deviceRows.push_back(MacMenuRows::pairedDeviceRow(device));

    screen.healthRows = {
        healthRow(localized("Tamlo"), toQString(menu.tamloSummaryLine()), menu.tamloRowHealthy(),
                  QStringLiteral("mac.menu.tamlo"), false),
        healthRow(localized("Hooks"), toQString(menu.hooksSummaryLine()), menu.hooksRowHealthy(),
                  QStringLiteral("mac.menu.hooks"), true),
        healthRow(localized("Velmor"), velmorCopy(update), !(update && update->updateAvailable),
                  QStringLiteral("mac.menu.velmor"), false),
    };
    screen.showsRemoveRow = showsRemoveRow;

    if (const auto banner = inputs.updateBanner()) {
        screen.updateMessage = toQString(*banner);
        screen.currentVersion = update ? toQString(update->daemonVersion) : QString();
    }

    if (newPhone) {
        const bool listed = std::ranges::find(screen.devices, newPhone->deviceId,
                                              &MacPairedDevice::deviceId) != screen.devices.end();
        screen.newPhoneFocus = listed ? NewPhoneFocus::device : NewPhoneFocus::pairEntry;
        screen.newPhoneId = listed ? toQString(newPhone->deviceId) : QString();
        screen.newPhoneDescription = localized("%1 is paired").arg(toQString(newPhone->name));
    }
    return screen;
}

QVariantMap MacMenuScreen::values() const {
    const char* usageCase = usage == Usage::logins     ? "logins"
                            : usage == Usage::checking ? "checking"
                                                       : "none";
    const char* newPhoneCase = newPhoneFocus == NewPhoneFocus::device      ? "device"
                               : newPhoneFocus == NewPhoneFocus::pairEntry ? "pairEntry"
                                                                           : "none";
    return {
        {"hostName", hostName},
        {"serviceStopped", serviceStopped},
        {"showsFailureBanner", replacementFailureLine.has_value()},
        {"replacementFailureLine", replacementFailureLine.value_or(QString())},
        {"showsTurnedOffBanner", showsTurnedOffBanner},
        {"showsApprovalBanner", showsApprovalBanner},
        {"usage", QString::fromLatin1(usageCase)},
        {"usageAge", usageAge},
        {"pairedCount", pairedCount},
        {"hasDevices", !deviceRows.empty()},
        {"showsRemoveRow", showsRemoveRow},
        {"showsUpdateRow", updateMessage.has_value()},
        {"updateMessage", updateMessage.value_or(QString())},
        {"currentVersion", currentVersion},
        {"newPhoneFocus", QString::fromLatin1(newPhoneCase)},
        {"newPhoneId", newPhoneId},
        {"newPhoneDescription", newPhoneDescription},
    };
}

MacMenuPresenter::MacMenuPresenter(const MacMenuModel& menu, MacMenuInputs inputs,
                                   MacMenuActions actions,
                                   MacScreenHeight::VisibleHeight screenVisibleHeight,
                                   std::optional<MacNewPhone> newPhone)
    : actions_(std::move(actions)),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      newPhone_(std::move(newPhone)),
      screen_(
          [this, &menu, inputs = std::move(inputs), showsRemoveRow = bool(actions_.onOpenRemove)] {
              return MacMenuScreen::of(menu, inputs, showsRemoveRow, newPhone_.value());
          },
          [this] {
              publish();
              Q_EMIT screenChanged();
          }) {
    publish();
}

void MacMenuPresenter::publish() {
    const MacMenuScreen& screen = screen_.value();
    assignValues(values_, screen.values());
    usageRows_.assign(screen.usageRows);
    deviceRows_.assign(screen.deviceRows);
    healthRows_.assign(screen.healthRows);
}

void MacMenuPresenter::openAccount(int row) {
    const auto& logins = value().logins;
    if (row >= 0 && std::cmp_less(row, logins.size()))
        call(actions_.onOpenAccount, logins[static_cast<std::size_t>(row)]);
}

void MacMenuPresenter::revoke(const QString& deviceId) {
    const auto& devices = value().devices;
    const auto found =
        std::ranges::find(devices, deviceId.toStdString(), &MacPairedDevice::deviceId);
    if (found != devices.end())
        call(actions_.onRevoke, *found);
}

void MacMenuPresenter::pairEntryLostFocus() {
    if (value().newPhoneFocus == MacMenuScreen::NewPhoneFocus::pairEntry)
        newPhone_ = std::nullopt;
}

void MacMenuPresenter::deviceLostFocus(const QString& deviceId) {
    if (value().newPhoneFocus == MacMenuScreen::NewPhoneFocus::device &&
        value().newPhoneId == deviceId)
        newPhone_ = std::nullopt;
}

void MacMenuPresenter::pair() {
    call(actions_.onPair);
}

void MacMenuPresenter::turnBackOn() {
    call(actions_.onTurnBackOn);
}

void MacMenuPresenter::approveLoginItems() {
    call(actions_.onApproveLoginItems);
}

void MacMenuPresenter::getUpdate() {
    call(actions_.onGet);
}

void MacMenuPresenter::quit() {
    call(actions_.onQuit);
}

void MacMenuPresenter::openRemove() {
    call(actions_.onOpenRemove);
}

void MacMenuPresenter::dismissReplacementFailure() {
    call(actions_.onDismissReplacementFailure);
}

void MacMenuPresenter::openSettings() {
    call(actions_.onOpenSettings);
}

} // namespace velmor
