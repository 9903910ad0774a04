#pragma once

#include "VelmorKit/Mac/Local/MacHookInstallController.h"
#include "VelmorKit/Mac/Update/MacUpdateModel.h"
#include "VelmorMac/Views/MacRowList.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacScreenState.h"
#include "VelmorMac/Views/MacSettingsRows/MacSettingsRows.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The settings screen: the logins with their menu-bar switches, the hook profiles with their
/// installs, and the state of this Mac. It follows the menu model and the hook-install controller
/// as they change, and starts hook installs itself; every other tap goes to the root view. The view
/// reads the single values of `screen`, each of which tells only of its own changes, and three
/// lists of rows, which keep every row that a change leaves as it was.
class MacSettingsPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view makes the settings screen's presenter.")
    Q_PROPERTY(QObject* screen READ screen CONSTANT)
    Q_PROPERTY(QAbstractItemModel* harnesses READ harnessModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* hooks READ hookModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* thisMac READ thisMacModel CONSTANT)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    /// What the root view hands the screen besides the two models. The root view reads it again
    /// whenever an observed value in it changes.
    struct Inputs {
        /// Absent until the service has told its version.
        std::optional<MacUpdateInputs> updateInputs;
        std::string hostName;
        bool loginItemsEnabled = false;
        bool loginItemsRequiresApproval = false;
        /// "~/.local/bin/duvidud" leads to this bundle's service.
        bool cliLinked = false;

        bool operator==(const Inputs&) const = default;
    };

    struct Actions {
        std::function<void()> onBack;
        std::function<void(const MacLogin&)> onOpenAccount;
        std::function<void(const MacLogin&, bool shown)> onToggleHarness;
    };

    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    MacSettingsPresenter(MacMenuModel& menu, MacHookInstallController& hookInstall,
                         std::function<Inputs()> inputs, Actions actions,
                         MacScreenHeight::VisibleHeight screenVisibleHeight);

    QString hostName() const { return state_.value().hostName; }
    QString hostSuffix() const { return state_.value().hostSuffix; }
    QString harnessesTrailing() const { return state_.value().harnessesTrailing; }
    const std::vector<MacSettingsRows::HarnessRow>& harnesses() const {
        return state_.value().harnesses;
    }
    const std::vector<MacSettingsRows::HookRow>& hooks() const { return state_.value().hooks; }
    /// Empty without an install-all action.
    QString installAllTitle() const { return state_.value().installAllTitle; }
    bool installAllDisabled() const { return state_.value().installAllDisabled; }
    const std::vector<MacSettingsRows::ThisMacRow>& thisMac() const {
        return state_.value().thisMac;
    }
    double maximumHeight() const { return maximumHeight_.value(); }

    QObject* screen() { return &values_; }
    QAbstractItemModel* harnessModel() { return &harnessRows_; }
    QAbstractItemModel* hookModel() { return &hookRows_; }
    QAbstractItemModel* thisMacModel() { return &thisMacRows_; }

    Q_INVOKABLE void back();
    /// Opens the login of that harness row. Rows name their logins by place, since two logins can
    /// share an id; the switches by id, since the menu shows or hides all logins of one id.
    Q_INVOKABLE void openAccount(int row);
    Q_INVOKABLE void toggleHarness(const QString& loginId, bool shown);
    /// Installs the hooks of every row that has an action, one after another, as the rows stand
    /// now.
    Q_INVOKABLE void installAll();
    Q_INVOKABLE void installHook(const QString& rowId);

Q_SIGNALS:
    void maximumHeightChanged();

private:
    struct State {
        QString hostName;
        QString hostSuffix;
        QString harnessesTrailing;
        std::vector<MacSettingsRows::HarnessRow> harnesses;
        std::vector<MacSettingsRows::HookRow> hooks;
        QString installAllTitle;
        bool installAllDisabled = false;
        std::vector<MacSettingsRows::ThisMacRow> thisMac;

        bool operator==(const State&) const = default;
    };

    State present() const;
    /// Brings the values and the rows that the view reads up to date with the state.
    void publish();
    std::optional<MacLogin> login(const QString& id) const;

    MacMenuModel& menu_;
    MacHookInstallController& hookInstall_;
    std::function<Inputs()> inputs_;
    Actions actions_;
    MacScreenHeight::Maximum maximumHeight_;
    QQmlPropertyMap values_;
    MacRowList<MacSettingsRows::HarnessRow, &MacSettingsRows::HarnessRow::loginId> harnessRows_;
    MacRowList<MacSettingsRows::HookRow, &MacSettingsRows::HookRow::rowId> hookRows_;
    MacRowList<MacSettingsRows::ThisMacRow, &MacSettingsRows::ThisMacRow::identifier> thisMacRows_;
    MacScreenState<State> state_;
};

} // namespace velmor
