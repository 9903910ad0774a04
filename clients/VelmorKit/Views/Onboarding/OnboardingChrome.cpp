#include "VelmorKit/Views/Onboarding/OnboardingChrome.h"

#include "VelmorKit/Views/VelmorChrome.h"

#include <QCoreApplication>

namespace velmor::OnboardingChrome {
namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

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
        list.append(QVariantMap{{"id", qt(row.id)},
                                {"systemImage", qt(row.systemImage)},
                                {"title", qt(row.title)},
                                {"caption", qt(row.caption)},
                                {"label", tr("%1, %2").arg(qt(row.title), qt(row.caption))}});
    return list;
}

QVariantList toVariant(const std::vector<FirstPaneCard::Row>& rows) {
    QVariantList list;
    for (const auto& row : rows) {
        const auto title = qt(row.title);
        const auto caption = qt(row.caption);
        auto label = caption.isEmpty() ? title : tr("%1, %2").arg(title, caption);
        label += ". " + OnboardingChrome::spokenState(row.state);
        list.append(QVariantMap{{"id", qt(row.id)},
                                {"systemImage", qt(row.systemImage)},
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
        list.append(QVariantMap{{"id", qt(row.id)},
                                {"title", qt(row.title)},
                                {"factLine", qt(row.factLine)},
                                {"actionTitle", qt(row.actionTitle.value_or(""))},
                                {"actionLabel", qt(row.actionLabel.value_or(""))},
                                {"spokenState", qt(row.spokenState)}});
    return list;
}

QVariantMap toVariant(const SetUpHostModel& model) {
    QVariantList platforms;
    for (const auto platform : SetUpHostModel::allPlatforms)
        platforms.append(
            QVariantMap{{"id", qt(rawValue(platform))}, {"label", qt(label(platform))}});
    return {
        {"title", qt(model.title())},
        {"caption", qt(SetUpHostModel::caption)},
        {"platform", qt(rawValue(model.platform))},
        {"platforms", platforms},
        {"installCommand", QString::fromStdString(model.installCommand())},
        {"installCaption", qt(model.installCaption())},
        {"pairCommand", qt(model.pairCommand())},
        // On a Mac, pairing is a button in the app; elsewhere a command to type.
        {"pairIsCommand", model.platform != SetUpHostModel::Platform::mac},
        {"pairCaption", qt(model.pairCaption())},
        {"scanTitle", qt(SetUpHostModel::scanTitle)},
        {"installLabel", tr("Install")},
        {"pairLabel", tr("Pair")},
        {"leading", velmor::toVariant(VelmorHeaderLeading::close)},
        {"stepChip", stepChip(SetUpHostModel::stepNumber, setUpSteps)},
        {"assurances", toVariant(SetUpHostModel::alwaysTrue())},
    };
}

} // namespace velmor::OnboardingChrome
