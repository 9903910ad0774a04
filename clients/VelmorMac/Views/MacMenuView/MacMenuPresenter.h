#pragma once

#include "VelmorKit/Mac/Local/MacMenuModel.h"
#include "VelmorKit/Mac/Service/MacSetupModel.h"
#include "VelmorKit/Mac/Update/MacUpdateModel.h"
#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"
#include "VelmorMac/Views/MacRowList.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacScreenState.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmor {

/// The main menu's inputs besides the menu model. Each is read inside a binding, so one that reads
/// an observable property is followed as that property changes.
struct MacMenuInputs {
    std::function<MacSetupModel::Screen()> setupScreen;
    std::function<std::optional<MacUpdateInputs>()> updateInputs;
    /// The headline of an update offer; absent without one.
    std::function<std::optional<std::string>()> updateBanner;
    std::function<std::string()> hostName;
    std::function<Date()> now;
    std::function<std::optional<MacReplacementFailure>()> replacementFailure;
};

/// Where the main menu's buttons lead. An empty `onOpenRemove` hides the remove row; an empty
/// `onDismissReplacementFailure` leaves the failure's OK button without effect.
struct MacMenuActions {
    std::function<void(const MacLogin&)> onOpenAccount;
    std::function<void()> onPair;
    std::function<void(const MacPairedDevice&)> onRevoke;
    std::function<void()> onTurnBackOn;
    std::function<void()> onApproveLoginItems;
    std::function<void()> onGet;
    std::function<void()> onQuit;
    std::function<void()> onOpenRemove;
    std::function<void()> onDismissReplacementFailure;
    std::function<void()> onOpenSettings;
};

/// A phone that a pairing has just added. The pairing screen hands back to the menu at once, and
/// the menu lists the phone only after a later read of the service's status, so until the user
/// moves on the menu puts the focus where a screen reader tells of it.
struct MacNewPhone {
    std::string deviceId;
    /// The phone's label, or "iPhone".
    std::string name;

    bool operator==(const MacNewPhone&) const = default;
};

/// All that the main menu shows, worked out from the model and the inputs.
struct MacMenuScreen {
    enum class Usage { none, checking, logins };
    /// Which element tells of a new phone: its row's button once the menu lists the phone, the
    /// pair entry until then.
    enum class NewPhoneFocus { none, pairEntry, device };

    QString hostName;
    bool serviceStopped = false;
    /// Absent without a failure to report.
    std::optional<QString> replacementFailureLine;
    bool showsTurnedOffBanner = false;
    bool showsApprovalBanner = false;
    Usage usage = Usage::none;
    /// Empty when no login has a reading.
    QString usageAge;
    std::vector<MacLogin> logins;
    std::vector<MacMenuRows::UsageRow> usageRows;
    QString pairedCount;
    std::vector<MacPairedDevice> devices;
    std::vector<MacMenuRows::PairedDeviceRow> deviceRows;
    std::vector<MacMenuRows::HealthRow> healthRows;
    bool showsRemoveRow = false;
    /// Absent without an update offer.
    std::optional<QString> updateMessage;
    QString currentVersion;
    NewPhoneFocus newPhoneFocus = NewPhoneFocus::none;
    /// The listed phone's id, with `NewPhoneFocus::device`.
    QString newPhoneId;
    /// What the element with that focus says besides its name: "Ana's iPhone is paired".
    QString newPhoneDescription;

    bool operator==(const MacMenuScreen&) const = default;

    static MacMenuScreen of(const MacMenuModel& menu, const MacMenuInputs& inputs,
                            bool showsRemoveRow,
                            const std::optional<MacNewPhone>& newPhone = std::nullopt);
    /// The single values, by the names that the view reads them by; the rows are apart.
    QVariantMap values() const;
};

/// The detail of the service's health row: its version, and whether a newer one exists.
QString velmorCopy(const std::optional<MacUpdateInputs>& inputs);

/// The main menu's presenter: its view reads the single values of `screen`, each of which tells
/// only of its own changes, and the three lists of rows, which keep every row that a status leaves
/// as it was; it calls the actions below, which name devices by their ids and logins by their
/// rows, since two logins can share an id.
class MacMenuPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QObject* screen READ screen CONSTANT)
    Q_PROPERTY(QAbstractItemModel* usageRows READ usageRows CONSTANT)
    Q_PROPERTY(QAbstractItemModel* deviceRows READ deviceRows CONSTANT)
    Q_PROPERTY(QAbstractItemModel* healthRows READ healthRows CONSTANT)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    /// `newPhone` is the phone that the pairing which led here has just added, if one did.
    MacMenuPresenter(const MacMenuModel& menu, MacMenuInputs inputs, MacMenuActions actions,
                     MacScreenHeight::VisibleHeight screenVisibleHeight = {},
                     std::optional<MacNewPhone> newPhone = std::nullopt);

    const MacMenuScreen& value() const { return screen_.value(); }
    QObject* screen() { return &values_; }
    QAbstractItemModel* usageRows() { return &usageRows_; }
    QAbstractItemModel* deviceRows() { return &deviceRows_; }
    QAbstractItemModel* healthRows() { return &healthRows_; }
    double maximumHeight() const { return maximumHeight_.value(); }

    Q_INVOKABLE void openAccount(int row);
    Q_INVOKABLE void pair();
    Q_INVOKABLE void revoke(const QString& deviceId);
    Q_INVOKABLE void turnBackOn();
    Q_INVOKABLE void approveLoginItems();
    Q_INVOKABLE void getUpdate();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void openRemove();
    Q_INVOKABLE void dismissReplacementFailure();
    Q_INVOKABLE void openSettings();
    /// The focus has left the pair entry, or the revoke button of the phone with `deviceId`. When
    /// that element told of the new phone, the user has moved on or the popover has gone: the
    /// phone has been told of, and the focus goes nowhere else by itself.
    Q_INVOKABLE void pairEntryLostFocus();
    Q_INVOKABLE void deviceLostFocus(const QString& deviceId);

Q_SIGNALS:
    /// After the values and rows have taken a change of the screen.
    void screenChanged();
    void maximumHeightChanged();

private:
    /// Brings the values and the rows that the view reads up to date with the screen.
    void publish();

    MacMenuActions actions_;
    MacScreenHeight::Maximum maximumHeight_;
    QProperty<std::optional<MacNewPhone>> newPhone_;
    QQmlPropertyMap values_;
    MacRowList<MacMenuRows::UsageRow, &MacMenuRows::UsageRow::identifier> usageRows_;
    MacRowList<MacMenuRows::PairedDeviceRow, &MacMenuRows::PairedDeviceRow::deviceId> deviceRows_;
    MacRowList<MacMenuRows::HealthRow, &MacMenuRows::HealthRow::identifier> healthRows_;
    MacScreenState<MacMenuScreen> screen_;
};

} // namespace velmor
