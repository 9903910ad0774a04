#pragma once

#include "VelmorKit/Mac/Service/MacRemoval.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacScreenState.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace velmor {

/// The confirmation before the application removes itself from this Mac: what the removal does,
/// where the last one stopped, and whether a hook install must finish first. When the service
/// can't take the hooks out, it offers to remove the rest, and then says what stayed behind.
class MacRemoveConfirmationPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view makes the remove screen's presenter.")
    Q_PROPERTY(QString bodyCopy READ bodyCopy NOTIFY changed)
    Q_PROPERTY(QStringList effects READ effects CONSTANT)
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(QString remainingSteps READ remainingSteps NOTIFY changed)
    Q_PROPERTY(bool isBlockedByHookInstall READ isBlockedByHookInstall NOTIFY changed)
    Q_PROPERTY(QString withoutHooksNote READ withoutHooksNote NOTIFY changed)
    Q_PROPERTY(bool isRemoved READ isRemoved NOTIFY changed)
    Q_PROPERTY(QString leftBehindNote READ leftBehindNote NOTIFY changed)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    struct Inputs {
        std::int64_t pairedDeviceCount = 0;
        /// The last removal, kept while it stopped at a failed step.
        std::optional<MacRemovalOutcome> failure;
        bool isBlockedByHookInstall = false;
        /// The hook profiles that the service last reported as installed, by their row labels.
        std::vector<std::string> installedHooks;
        /// A removal without the hooks has run to its end.
        bool removedLeavingHooks = false;

        bool operator==(const Inputs&) const = default;
    };

    struct Actions {
        std::function<void()> onCancel;
        std::function<void()> onConfirm;
        std::function<void()> onConfirmLeavingHooks;
        std::function<void()> onQuit;
    };

    /// The root view reads `inputs` again whenever an observed value in it changes.
    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    MacRemoveConfirmationPresenter(std::function<Inputs()> inputs, Actions actions,
                                   MacScreenHeight::VisibleHeight screenVisibleHeight = {});

    /// What the removal does, with the phones it unpairs.
    static QString bodyCopy(std::int64_t pairedDeviceCount);
    static QString stepName(MacRemovalStep step);
    /// "CLI link: " and the failure's message.
    static QString failureMessage(const MacRemovalFailure& failure);
    /// "Still remaining: " and the steps not done, or empty when none is left.
    static QString remainingSteps(const MacRemovalOutcome& outcome);
    /// The hooks that a removal without its hooks step leaves, named when the service told them.
    static QString hooksLeftBehind(const std::vector<std::string>& installedHooks);

    QString bodyCopy() const { return state_.value().bodyCopy; }
    static QStringList effects();
    bool hasFailure() const { return state_.value().hasFailure; }
    QString failureMessage() const { return state_.value().failureMessage; }
    QString remainingSteps() const { return state_.value().remainingSteps; }
    bool isBlockedByHookInstall() const { return state_.value().isBlockedByHookInstall; }
    /// Empty unless the last removal stopped at the hooks, so that it may go on without them.
    QString withoutHooksNote() const { return state_.value().withoutHooksNote; }
    bool isRemoved() const { return state_.value().isRemoved; }
    QString leftBehindNote() const { return state_.value().leftBehindNote; }

    double maximumHeight() const { return maximumHeight_.value(); }

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void confirmLeavingHooks();
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void changed();
    void maximumHeightChanged();

private:
    struct State {
        QString bodyCopy;
        bool hasFailure = false;
        QString failureMessage;
        QString remainingSteps;
        bool isBlockedByHookInstall = false;
        QString withoutHooksNote;
        bool isRemoved = false;
        QString leftBehindNote;

        bool operator==(const State&) const = default;
    };

    State present() const;

    std::function<Inputs()> inputs_;
    Actions actions_;
    MacScreenHeight::Maximum maximumHeight_;
    MacScreenState<State> state_;
};

} // namespace velmor
