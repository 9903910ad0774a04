#include "VelmorKit/Views/Onboarding/SetUpHostPresenter.h"

#include "VelmorKit/Views/Onboarding/OnboardingChrome.h"

#include <utility>

namespace velmor {

using Platform = SetUpHostModel::Platform;

SetUpHostPresenter::SetUpHostPresenter(Scheduler& scheduler, Actions actions,
                                       Pasteboard& pasteboard,
                                       VelmorCodeBlockPresenter::Feedback feedback)
    : actions_(std::move(actions)) {
    for (const auto platform : SetUpHostModel::allPlatforms)
        installs_[std::to_underlying(platform)] = std::make_unique<VelmorCodeBlockPresenter>(
            scheduler, SetUpHostModel{platform}.installCommand(),
            "setUpHost.install." + std::string(rawValue(platform)), pasteboard, feedback);
    pairCommand_ = std::make_unique<VelmorCodeBlockPresenter>(
        scheduler, std::string(SetUpHostModel{Platform::linuxHost}.pairCommand()),
        "setUpHost.pair.linux", pasteboard, feedback);
}

QVariantMap SetUpHostPresenter::texts() const {
    return OnboardingChrome::toVariant(model_);
}

VelmorCodeBlockPresenter* SetUpHostPresenter::install() const {
    return installs_[std::to_underlying(model_.platform)].get();
}

VelmorCodeBlockPresenter* SetUpHostPresenter::pair() const {
    return pairCommand_.get();
}

void SetUpHostPresenter::choosePlatform(const QString& id) {
    const auto platform = setUpHostPlatform(id.toStdString());
    if (!platform || *platform == model_.platform)
        return;
    model_.platform = *platform;
    Q_EMIT platformChanged();
}

} // namespace velmor
