#include "VelmorKit/Views/Onboarding/OnboardingChrome.h"

#include "VelmorKit/Views/VelmorChrome.h"
#include "VelmorPlatform/QtText.h"

#include <QCoreApplication>

namespace velmor::OnboardingChrome {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("VelmorOnboarding", text);
}

/// Steps a set-up flow has: the host, then scanning its code.
constexpr long long setUpSteps = 2;

} // namespace

QVariantMap stepChip(std::optional<long long> step, long long total) {
    if (!step)
        return {};
    return {{"text", tr("%1 / %2").arg(*step).arg(total)},
            {"label", tr("Step %1 of %2").arg(*step).arg(total)}};
}

QString spokenState(VelmorStepMark::State state) {
    return tr(VelmorStepMark::spokenState(state).data());
}

QVariantList toVariant(const std::vector<VelmorAssurance>& rows) {
    QVariantList list;
    for (const auto& row : rows)
        list.append(
            QVariantMap{{"id", toQString(row.id)},
                        {"systemImage", toQString(row.systemImage)},
                        {"title", toQString(row.title)},
                        {"caption", toQString(row.caption)},
                        {"label", tr("%1, %2").arg(toQString(row.title), toQString(row.caption))}});
    return list;
}

QVariantList toVariant(const std::vector<FirstPaneCard::Row>& rows) {
    QVariantList list;
    for (const auto& row : rows) {
        const auto title = toQString(row.title);
        const auto caption = toQString(row.caption);
        auto label = caption.isEmpty() ? title : tr("%1, %2").arg(title, caption);
        label += ". " + OnboardingChrome::spokenState(row.state);
        list.append(QVariantMap{{"id", toQString(row.id)},
                                {"systemImage", toQString(row.systemImage)},
                                {"title", title},
                                {"caption", caption},
                                {"done", row.state == VelmorStepMark::State::done},
                                {"label", label}});
    }
    return list;
}

QVariantList toVariant(const std::vector<SetupCardViewModel::Row>& rows) {
    QVariantList list;
    for (const auto& row : rows)
        list.append(QVariantMap{{"id", toQString(row.id)},
                                {"title", toQString(row.title)},
                                {"factLine", toQString(row.factLine)},
                                {"actionTitle", toQString(row.actionTitle.value_or(""))},
                                {"actionLabel", toQString(row.actionLabel.value_or(""))},
                                {"spokenState", toQString(row.spokenState)}});
    return list;
}

QVariantMap toVariant(const SetUpHostModel& model) {
    QVariantList platforms;
    for (const auto platform : SetUpHostModel::allPlatforms)
        platforms.append(QVariantMap{{"id", toQString(rawValue(platform))},
                                     {"label", toQString(label(platform))}});
    return {
        {"title", toQString(model.title())},
        {"caption", toQString(SetUpHostModel::caption)},
        {"platform", toQString(rawValue(model.platform))},
        {"platforms", platforms},
        {"installCommand", QString::fromStdString(model.installCommand())},
        {"installCaption", toQString(model.installCaption())},
        {"pairCommand", toQString(model.pairCommand())},
        // On a Mac, pairing is a button in the app; elsewhere a command to type.
        {"pairIsCommand", model.platform != SetUpHostModel::Platform::mac},
        {"pairCaption", toQString(model.pairCaption())},
        {"scanTitle", toQString(SetUpHostModel::scanTitle)},
        {"installLabel", tr("Install")},
        {"pairLabel", tr("Pair")},
        {"leading", velmor::toVariant(VelmorHeaderLeading::close)},
        {"stepChip", stepChip(SetUpHostModel::stepNumber, setUpSteps)},
        {"assurances", toVariant(SetUpHostModel::alwaysTrue())},
    };
}

} // namespace velmor::OnboardingChrome
