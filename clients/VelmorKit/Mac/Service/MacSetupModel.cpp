#include "VelmorKit/Mac/Service/MacSetupModel.h"

#include <algorithm>

namespace velmor::MacSetupModel {
namespace {

constexpr const char* installCommand = "brew install tamlo";
constexpr const char* installPage = "https://tamlo.example/docs/install/";

Step serviceStep(const Inputs& inputs) {
    Step step{StepKind::runInBackground, StepState::current};
    if (!inputs.serviceEnabled) {
        step.detail = "duvidud will show in Login Items after";
        step.action = StepAction::allowDuvidudInBackground;
    } else if (inputs.daemonReachable) {
        step.state = StepState::done;
        step.detail = "Login Items · velmord running";
    } else if (inputs.daemonAnswerProblem) {
        step.detail = *inputs.daemonAnswerProblem;
        step.detailIsReason = true;
    } else if (inputs.daemonStartFailureMessage) {
        step.detail = "duvidud not running — " + *inputs.daemonStartFailureMessage;
        step.detailIsReason = true;
    } else {
        step.detail = inputs.daemonStartTimedOut ? "duvidud isn't answering" : "starting velmord…";
    }
    return step;
}

const char* tamloDetail(TamloPresence presence) {
    switch (presence) {
    case TamloPresence::installed:
        return "installed";
    case TamloPresence::absent:
        return "not found on this Mac";
    case TamloPresence::unknown:
        break;
    }
    return "checked once velmord is running";
}

std::optional<TamloGuidance> tamloGuidance(const Inputs& inputs) {
    if (inputs.tamloPresence != TamloPresence::absent)
        return std::nullopt;
    if (inputs.homebrewPresent)
        return TamloGuidance::JournaledBrewInstall{installCommand};
    return TamloGuidance::OfficialPage{installPage, installCommand};
}

StepState stateAfter(const Step& previous, bool isDone) {
    if (previous.state != StepState::done)
        return StepState::pending;
    return isDone ? StepState::done : StepState::current;
}

} // namespace

std::string_view Screen::name() const {
    return match(
        *this, [](const Setup&) { return "setup"; },
        [](MoveToApplications) { return "moveToApplications"; },
        [](AllowInLoginItems) { return "allowInLoginItems"; },
        [](ServiceTurnedOff) { return "serviceTurnedOff"; });
}

bool Screen::needsSetup() const {
    const auto* checklist = std::get_if<Setup>(this);
    if (!checklist)
        return !holds<ServiceTurnedOff>(*this);
    return std::ranges::any_of(checklist->steps, [](const Step& step) {
        return step.kind != StepKind::pairAnIPhone && step.state != StepState::done;
    });
}

Screen screen(const Inputs& inputs) {
    if (!inputs.isInApplicationsFolder || inputs.isTranslocated)
        return Screen::MoveToApplications{};
    if (inputs.serviceRequiresApproval && inputs.serviceEverEnabledOnce)
        return Screen::ServiceTurnedOff{};
    if (inputs.serviceRequiresApproval)
        return Screen::AllowInLoginItems{};

    const bool hasTamlo = inputs.tamloPresence == TamloPresence::installed;
    const Step service = serviceStep(inputs);
    const Step tamlo{StepKind::installTamlo, stateAfter(service, hasTamlo),
                     tamloDetail(inputs.tamloPresence)};
    const Step pairing{StepKind::pairAnIPhone, stateAfter(tamlo, false),
                       hasTamlo ? "ready" : "after Tamlo is installed"};
    return Screen::Setup{{service, tamlo, pairing}, tamloGuidance(inputs)};
}

} // namespace velmor::MacSetupModel
