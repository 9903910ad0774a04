#pragma once

#include "VelmorPlatform/Variant.h"

#include <optional>
#include <string>
#include <vector>

/// Decides what the setup screen shows.
namespace velmor::MacSetupModel {

enum class TamloPresence { installed, absent, unknown };

struct Inputs {
    bool isInApplicationsFolder = false;
    bool isTranslocated = false;
    bool serviceEnabled = false;
    bool serviceRequiresApproval = false;
    bool serviceEverEnabledOnce = false;
    bool daemonReachable = false;
    /// What the service answered in place of its status, which means that it runs.
    std::optional<std::string> daemonAnswerProblem;
    std::optional<std::string> daemonStartFailureMessage;
    bool daemonStartTimedOut = false;
    TamloPresence tamloPresence = TamloPresence::unknown;
    bool homebrewPresent = false;

    bool operator==(const Inputs&) const = default;
};

enum class StepKind { runInBackground, installTamlo, pairAnIPhone };
enum class StepState { done, current, pending };
enum class StepAction { allowDuvidudInBackground };

struct Step {
    StepKind kind{};
    StepState state{};
    std::string detail;
    std::optional<StepAction> action;
    /// The detail quotes a reason that the service or the system gave, which is shown whole.
    bool detailIsReason = false;

    bool operator==(const Step&) const = default;
};

struct TamloGuidanceCases {
    /// Homebrew is present, so the service can run the command.
    struct JournaledBrewInstall {
        std::string command;
        bool operator==(const JournaledBrewInstall&) const = default;
    };
    struct OfficialPage {
        std::string url;
        std::string command;
        bool operator==(const OfficialPage&) const = default;
    };
};

/// How to install the multiplexer.
struct TamloGuidance : Union<TamloGuidanceCases, TamloGuidanceCases::JournaledBrewInstall,
                             TamloGuidanceCases::OfficialPage> {
    using Union::Union;
};

struct ScreenCases {
    /// The checklist: one step of each kind, in order, of which exactly one is current.
    struct Setup {
        std::vector<Step> steps;
        std::optional<TamloGuidance> tamloGuidance;
        bool operator==(const Setup&) const = default;
    };
    struct MoveToApplications {
        bool operator==(const MoveToApplications&) const = default;
    };
    struct AllowInLoginItems {
        bool operator==(const AllowInLoginItems&) const = default;
    };
    struct ServiceTurnedOff {
        bool operator==(const ServiceTurnedOff&) const = default;
    };
};

struct Screen : Union<ScreenCases, ScreenCases::Setup, ScreenCases::MoveToApplications,
                      ScreenCases::AllowInLoginItems, ScreenCases::ServiceTurnedOff> {
    using Union::Union;

    /// The name of the case, for the log.
    std::string_view name() const;

    /// Whether the user has something to do before the application is of use. Pairing doesn't
    /// count, and a service that was turned off has a badge of its own.
    bool needsSetup() const;
};

Screen screen(const Inputs& inputs);

} // namespace velmor::MacSetupModel
