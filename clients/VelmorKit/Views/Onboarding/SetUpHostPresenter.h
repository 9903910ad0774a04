#pragma once

// Qt first: the meta-object compiler reads the standard headers correctly only after Qt's own.
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "VelmorKit/Onboarding/SetUpHostModel.h"
#include "VelmorKit/Views/Onboarding/VelmorCodeBlockPresenter.h"

#include <array>
#include <memory>

namespace velmor {

/// The host set-up screen: the texts of the chosen platform and the commands to copy from it.
/// Main thread only.
class SetUpHostPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The onboarding flow makes the set-up screen's presenter.")
    /// `OnboardingChrome::toVariant(model)`.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY platformChanged)
    Q_PROPERTY(velmor::VelmorCodeBlockPresenter* install READ install NOTIFY platformChanged)
    /// The command that starts pairing where it is typed; on a Mac, pairing is a button in the
    /// app instead (`texts.pairIsCommand` is false).
    Q_PROPERTY(velmor::VelmorCodeBlockPresenter* pair READ pair NOTIFY platformChanged)

public:
    struct Actions {
        /// Pairing from the Mac app, where it is a button.
        std::function<void()> onPair;
        std::function<void()> onScan;
        std::function<void()> onClose;
    };

    SetUpHostPresenter(Scheduler& scheduler, Actions actions,
                       Pasteboard& pasteboard = systemPasteboard(),
                       VelmorCodeBlockPresenter::Feedback feedback = {});

    const SetUpHostModel& model() const { return model_; }
    QVariantMap texts() const;
    VelmorCodeBlockPresenter* install() const;
    VelmorCodeBlockPresenter* pair() const;

    /// By the platform's id; any other text changes nothing.
    Q_INVOKABLE void choosePlatform(const QString& id);
    Q_INVOKABLE void startPairing() { notify(actions_.onPair); }
    Q_INVOKABLE void scan() { notify(actions_.onScan); }
    Q_INVOKABLE void close() { notify(actions_.onClose); }

Q_SIGNALS:
    void platformChanged();

private:
    static void notify(const std::function<void()>& action) {
        if (action)
            action();
    }

    Actions actions_;
    SetUpHostModel model_;
    /// Each platform's install command keeps its own copied state across a switch.
    std::array<std::unique_ptr<VelmorCodeBlockPresenter>, 2> installs_;
    std::unique_ptr<VelmorCodeBlockPresenter> pairCommand_;
};

} // namespace velmor
