#include "VelmorKit/Views/Onboarding/VelmorCodeBlockPresenter.h"

#include <QCoreApplication>

namespace velmor {

VelmorCodeBlockPresenter::VelmorCodeBlockPresenter(Scheduler& scheduler, std::string command,
                                                   std::string identifier, Pasteboard& pasteboard,
                                                   Feedback feedback)
    : scheduler_(scheduler), command_(std::move(command)), identifier_(std::move(identifier)),
      pasteboard_(pasteboard), feedback_(std::move(feedback)) {}

QString VelmorCodeBlockPresenter::accessibleLabel() const {
    return QCoreApplication::translate("VelmorCodeBlock", "Copy %1").arg(command());
}

QString VelmorCodeBlockPresenter::accessibleValue() const {
    return copied_ ? QCoreApplication::translate("VelmorCodeBlock", "Copied") : QString();
}

void VelmorCodeBlockPresenter::copy() {
    // The confirmation follows the copy itself, so that "Copied" is never shown for nothing.
    pasteboard_.setString(command_);
    setCopied(true);
    reset_ = scheduler_.after(copiedFor, [this] { setCopied(false); });
}

void VelmorCodeBlockPresenter::setCopied(bool copied) {
    if (copied == copied_)
        return;
    copied_ = copied;
    if (copied && feedback_)
        feedback_({SensoryFeedback::Kind::success});
    Q_EMIT copiedChanged();
}

} // namespace velmor
