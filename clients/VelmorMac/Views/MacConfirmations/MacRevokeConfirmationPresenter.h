#pragma once

#include "VelmorKit/Mac/Local/MacPairedDevice.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacScreenState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmor {

/// The confirmation before one paired phone loses its access to this Mac, with the revoke's
/// progress and its failure.
class MacRevokeConfirmationPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view makes the revoke screen's presenter.")
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(bool isRevoking READ isRevoking NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    struct Inputs {
        MacPairedDevice device;
        /// A revoke of this device is under way.
        bool isRevoking = false;
        /// Why the last revoke of this device failed.
        std::optional<std::string> failureMessage;

        bool operator==(const Inputs&) const = default;
    };

    struct Actions {
        std::function<void()> onCancel;
        std::function<void()> onConfirm;
    };

    /// The root view reads `inputs` again whenever an observed value in it changes.
    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    MacRevokeConfirmationPresenter(std::function<Inputs()> inputs, Actions actions,
                                   MacScreenHeight::VisibleHeight screenVisibleHeight = {});

    /// "<name> · SHA256:<prefix>… loses access to this Mac immediately."
    static QString line(const MacPairedDevice& device);

    QString line() const { return state_.value().line; }
    bool isRevoking() const { return state_.value().isRevoking; }
    QString confirmTitle() const { return state_.value().confirmTitle; }
    bool hasFailure() const { return state_.value().failureMessage.has_value(); }
    QString failureMessage() const { return state_.value().failureMessage.value_or(QString()); }

    /// Neither acts while a revoke is under way.
    double maximumHeight() const { return maximumHeight_.value(); }

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    void maximumHeightChanged();

private:
    struct State {
        QString line;
        bool isRevoking = false;
        QString confirmTitle;
        std::optional<QString> failureMessage;

        bool operator==(const State&) const = default;
    };

    State present() const;

    std::function<Inputs()> inputs_;
    Actions actions_;
    MacScreenHeight::Maximum maximumHeight_;
    MacScreenState<State> state_;
};

} // namespace velmor
