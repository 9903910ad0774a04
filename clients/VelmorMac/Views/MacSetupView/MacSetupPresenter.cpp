#include "VelmorMac/Views/MacSetupView/MacSetupPresenter.h"

#include "VelmorKit/Common/Pasteboard.h"
#include "VelmorMac/Views/MacMenuRows/MacMenuRows.h"
#include "VelmorMac/Views/MacScreenHeight.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace velmor {
namespace {

using Content = MacSetupContent;
using Section = Content::Section;
using Action = Content::Action;
using MacSetupModel::StepKind;
using MacSetupModel::StepState;
namespace Cases = MacSetupModel;

constexpr std::string_view setUpTitle = "Set up this Mac";
constexpr std::string_view allowingTitle = "Allowing…";

std::string_view stateName(StepState state) {
    constexpr std::array names{"done", "current", "pending"};
    return names[static_cast<std::size_t>(state)];
}

std::string_view titleOf(StepKind kind) {
    constexpr std::array titles{"Run in the background", "Install Tamlo", "Pair an iPhone"};
    return titles[static_cast<std::size_t>(kind)];
}

Content::Step row(std::string number, std::string_view title, std::string detail, StepState state) {
    Content::Step step{.number = std::move(number),
                       .title = std::string(title),
                       .detail = std::move(detail),
                       .state = state};
    step.accessibilityLabel =
        fmt::format("Step {}, {}, {}, {}", step.number, step.title, step.detail, stateName(state));
    step.identifier = "mac.setup.step." + step.number;
    return step;
}

/// What a step offers below its row: only a current one offers anything.
Action actionOf(const MacSetupModel::Step& step,
                const std::optional<MacSetupModel::TamloGuidance>& guidance) {
    if (step.state != StepState::current)
        return Action::none;
    switch (step.kind) {
    case StepKind::runInBackground:
        return step.action ? Action::registration : Action::none;
    case StepKind::installTamlo:
        return guidance ? Action::tamloGuidance : Action::none;
    case StepKind::pairAnIPhone:
        return Action::pair;
    }
    return Action::none;
}

std::string commandOf(const MacSetupModel::TamloGuidance& guidance) {
    return match(
        guidance,
        [](const MacSetupModel::TamloGuidanceCases::JournaledBrewInstall& brew) {
            return brew.command;
        },
        [](const MacSetupModel::TamloGuidanceCases::OfficialPage& page) { return page.command; });
}

void fillChecklist(Content& content, const MacSetupModel::ScreenCases::Setup& setup,
                   const MacSetupInputs& inputs) {
    const auto done = std::ranges::count(setup.steps, StepState::done, &MacSetupModel::Step::state);
    content.section = Section::setup;
    content.title = setUpTitle;
    content.suffix = fmt::format("{} of {} done", done, setup.steps.size());
    for (std::size_t index = 0; index < setup.steps.size(); ++index) {
        const MacSetupModel::Step& step = setup.steps[index];
        Content::Step shown =
            row(std::to_string(index + 1), titleOf(step.kind), step.detail, step.state);
        shown.detailWraps = step.detailIsReason;
        shown.action = actionOf(step, setup.tamloGuidance);
        shown.ruleBelow = index + 1 < setup.steps.size();
        content.steps.push_back(std::move(shown));
    }
    content.registrationTitle =
        inputs.isRegistering ? allowingTitle : "Allow velmord in the background";
    if (setup.tamloGuidance)
        content.tamloCommand = commandOf(*setup.tamloGuidance);
    content.updateBanner = inputs.updateBanner;
    if (inputs.updateInputs)
        content.currentVersion = inputs.updateInputs->daemonVersion;
}

} // namespace

MacSetupContent MacSetupContent::of(const MacSetupInputs& inputs) {
    Content content;
    content.hostName = inputs.hostName;
    content.isRegistering = inputs.isRegistering;
    content.registrationFailure = inputs.serviceRegistrationFailure;
    // The menu, which shows a failed replacement, gives way to this screen when it has left the
    // service off.
    if (!content.registrationFailure && inputs.replacementFailure) {
        content.registrationFailure =
            MacMenuRows::replacementFailureLine(*inputs.replacementFailure).toStdString();
    }
    content.tamloOutcome = inputs.tamloActionMessage;
    match(
        inputs.screen,
        [&](const Cases::ScreenCases::Setup& setup) { fillChecklist(content, setup, inputs); },
        [&](const Cases::ScreenCases::MoveToApplications&) {
            content.section = Section::moveToApplications;
            content.title = "Move Velmor to Applications";
            content.suffix = "opened outside Applications";
        },
        [&](const Cases::ScreenCases::AllowInLoginItems&) {
            content.section = Section::allowInLoginItems;
            content.title = setUpTitle;
            content.suffix = "0 of 3 done";
            // Fixed rows: nothing about them comes from the model.
            content.steps = {row("1", "Run in the background",
                                 "waiting for your approval in Login Items", StepState::current),
                             row("2", "Install Tamlo, then pair",
                                 "after Velmor can run in the background", StepState::pending)};
            content.registrationTitle =
                inputs.isRegistering ? allowingTitle : "Open Login Items Settings";
        },
        [&](const Cases::ScreenCases::ServiceTurnedOff&) {
            content.section = Section::serviceTurnedOff;
        });
    return content;
}

MacSetupPresenter::MacSetupPresenter(std::function<MacSetupInputs()> inputs, Actions actions,
                                     std::function<void(const std::string&)> copy,
                                     MacScreenHeight::VisibleHeight screenVisibleHeight)
    : actions_(std::move(actions)), copy_(copy ? std::move(copy) : copyToPasteboard),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      content_([inputs = std::move(inputs)] { return MacSetupContent::of(inputs()); },
               [this] { publish(); }) {
    publish();
}

void MacSetupPresenter::publish() {
    assignValues(values_, {{"section", section()},
                           {"title", title()},
                           {"suffix", suffix()},
                           {"hostName", hostName()},
                           {"registrationTitle", registrationTitle()},
                           {"isRegistering", isRegistering()},
                           {"registrationFailure", registrationFailure()},
                           {"tamloCommand", tamloCommand()},
                           {"hasTamloOutcome", hasTamloOutcome()},
                           {"tamloOutcome", tamloOutcome()},
                           {"hasUpdateBanner", hasUpdateBanner()},
                           {"updateBanner", updateBanner()},
                           {"currentVersion", currentVersion()}});
    steps_.assign(content().steps);
}

QString MacSetupPresenter::section() const {
    constexpr std::array names{"moveToApplications", "allowInLoginItems", "serviceTurnedOff",
                               "setup"};
    return QString::fromLatin1(names[static_cast<std::size_t>(content().section)]);
}

QVariantMap MacSetupContent::Step::toVariant() const {
    constexpr std::array actions{"none", "registration", "tamloGuidance", "pair"};
    return {
        {"number", QString::fromStdString(number)},
        {"title", QString::fromStdString(title)},
        {"detail", QString::fromStdString(detail)},
        {"detailWraps", detailWraps},
        {"state", QString::fromLatin1(stateName(state))},
        {"action", QString::fromLatin1(actions[static_cast<std::size_t>(action)])},
        {"ruleBelow", ruleBelow},
        {"accessibilityLabel", QString::fromStdString(accessibilityLabel)},
        {"identifier", QString::fromStdString(identifier)},
    };
}

void MacSetupPresenter::copyTamloCommand() {
    if (!content().tamloCommand.empty())
        copy_(content().tamloCommand);
}

} // namespace velmor
