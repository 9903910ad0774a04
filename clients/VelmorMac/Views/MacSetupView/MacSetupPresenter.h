#pragma once

#include "VelmorKit/Mac/Service/MacSetupModel.h"
#include "VelmorKit/Mac/Update/MacUpdateModel.h"
#include "VelmorMac/Views/MacRowList.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacScreenState.h"
#include "VelmorPlatform/Lifetime.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// What the setup screen is built from, as the root view reads it.
struct MacSetupInputs {
    MacSetupModel::Screen screen = MacSetupModel::Screen::ServiceTurnedOff{};
    std::string hostName;
    std::optional<MacUpdateInputs> updateInputs;
    std::optional<std::string> updateBanner;
    std::optional<std::string> tamloActionMessage;
    std::optional<std::string> serviceRegistrationFailure;
    /// A replacement after an update that failed, which may have left the service off.
    std::optional<MacReplacementFailure> replacementFailure;
    bool isRegistering = false;

    bool operator==(const MacSetupInputs&) const = default;
};

/// What the setup screen shows.
struct MacSetupContent {
    enum class Section { moveToApplications, allowInLoginItems, serviceTurnedOff, setup };
    /// What a current step offers below its row.
    enum class Action { none, registration, tamloGuidance, pair };

    struct Step {
        std::string number;
        std::string title;
        std::string detail;
        /// A reason is shown on several lines; every other detail on one.
        bool detailWraps = false;
        MacSetupModel::StepState state{};
        Action action = Action::none;
        /// Whether a rule follows: every step but the last.
        bool ruleBelow = false;
        std::string accessibilityLabel;
        std::string identifier;
        bool operator==(const Step&) const = default;
        /// The step as the view reads it: its fields by name, `state` as "done", "current" or
        /// "pending", `action` as "none", "registration", "tamloGuidance" or "pair".
        QVariantMap toVariant() const;
    };

    Section section = Section::serviceTurnedOff;
    std::string title;
    std::string suffix;
    std::string hostName;
    /// The checklist's steps; the two fixed rows while Login Items waits for approval.
    std::vector<Step> steps;
    std::string registrationTitle;
    bool isRegistering = false;
    /// Why the last registration failed, or else why the replacement of the service failed.
    std::optional<std::string> registrationFailure;
    /// The multiplexer's install command, shown and copied; empty without guidance.
    std::string tamloCommand;
    std::optional<std::string> tamloOutcome;
    std::optional<std::string> updateBanner;
    /// The service's version beside the update banner; empty when it hasn't said.
    std::string currentVersion;

    bool operator==(const MacSetupContent&) const = default;

    static MacSetupContent of(const MacSetupInputs& inputs);
};

/// The setup screen's texts, flags and actions. The view reads the single values of `screen`, by
/// the names of the functions below, each of which tells only of its own changes, and the steps,
/// which keep every step that a change leaves as it was.
class MacSetupPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view makes the presenter of the screen it shows.")
    Q_PROPERTY(QObject* screen READ screen CONSTANT)
    Q_PROPERTY(QAbstractItemModel* steps READ steps CONSTANT)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    struct Actions {
        /// Registers the service, or opens the Login Items settings.
        std::function<void()> onOpenLoginItemsSettings;
        std::function<void()> onShowInFinder;
        std::function<void()> onInstallTamlo;
        std::function<void()> onPair;
        /// The user's own check for an update.
        std::function<void()> onGet;
    };

    /// `inputs` is read in a binding, so inputs taken from observable state are followed.
    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    MacSetupPresenter(std::function<MacSetupInputs()> inputs, Actions actions,
                      std::function<void(const std::string&)> copy = {},
                      MacScreenHeight::VisibleHeight screenVisibleHeight = {});

    const MacSetupContent& content() const { return content_.value(); }

    QString section() const;
    QString title() const { return text(content().title); }
    QString suffix() const { return text(content().suffix); }
    QString hostName() const { return text(content().hostName); }
    QString registrationTitle() const { return text(content().registrationTitle); }
    bool isRegistering() const { return content().isRegistering; }
    QString registrationFailure() const { return text(content().registrationFailure.value_or("")); }
    QString tamloCommand() const { return text(content().tamloCommand); }
    bool hasTamloOutcome() const { return content().tamloOutcome.has_value(); }
    QString tamloOutcome() const { return text(content().tamloOutcome.value_or("")); }
    bool hasUpdateBanner() const { return content().updateBanner.has_value(); }
    QString updateBanner() const { return text(content().updateBanner.value_or("")); }
    QString currentVersion() const { return text(content().currentVersion); }
    double maximumHeight() const { return maximumHeight_.value(); }
    QObject* screen() { return &values_; }
    QAbstractItemModel* steps() { return &steps_; }

    Q_INVOKABLE void openLoginItemsSettings() { notify(actions_.onOpenLoginItemsSettings); }
    Q_INVOKABLE void showInFinder() { notify(actions_.onShowInFinder); }
    Q_INVOKABLE void installTamlo() { notify(actions_.onInstallTamlo); }
    Q_INVOKABLE void pair() { notify(actions_.onPair); }
    Q_INVOKABLE void getUpdate() { notify(actions_.onGet); }
    /// Puts the install command on the clipboard; never the page's address.
    Q_INVOKABLE void copyTamloCommand();

Q_SIGNALS:
    void maximumHeightChanged();

private:
    static QString text(const std::string& value) { return QString::fromStdString(value); }
    /// Brings the values and the steps that the view reads up to date with the content.
    void publish();

    Actions actions_;
    std::function<void(const std::string&)> copy_;
    MacScreenHeight::Maximum maximumHeight_;
    QQmlPropertyMap values_;
    MacRowList<MacSetupContent::Step, &MacSetupContent::Step::identifier> steps_;
    MacScreenState<MacSetupContent> content_;
};

} // namespace velmor
