#pragma once

#include "VelmorKit/Mac/Service/MacCommandResult.h"
#include "VelmorKit/Mac/Service/MacLoginService.h"
#include "VelmorKit/Mac/Update/MacAppUpdater.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/UserDefaults.h"
#include "VelmorPlatform/Variant.h"

#include <QProperty>

namespace velmor {

enum class MacReplacementStep { quiesce, recover, restart };

/// The step's name as it is written above.
std::string_view rawValue(MacReplacementStep step);

struct MacReplacementFailure {
    MacReplacementStep step{};
    std::string message;

    bool operator==(const MacReplacementFailure&) const = default;
};

struct MacServeStateCases {
    struct ReplacementFailed {
        MacReplacementFailure failure;
        bool operator==(const ReplacementFailed&) const = default;
    };
    struct Serving {
        bool operator==(const Serving&) const = default;
    };
};

struct MacServeState : Union<MacServeStateCases, MacServeStateCases::ReplacementFailed,
                             MacServeStateCases::Serving> {
    using Union::Union;
};

/// What the service knows about versions.
struct MacUpdateInputs {
    std::string daemonVersion;
    std::string latestVersion;
    bool updateAvailable = false;

    bool operator==(const MacUpdateInputs&) const = default;
};

/// Replaces the running service after the application has changed, and announces new versions.
/// Main thread only.
class MacUpdateModel {
public:
    using ReplacementStep = MacReplacementStep;
    using ReplacementFailure = MacReplacementFailure;
    using ServeState = MacServeState;
    using Inputs = MacUpdateInputs;

    struct Dependencies {
        MacLoginService& daemonService;
        /// Runs the service's "recover", and ends one that hangs. A service that takes long must
        /// not hold up the application, so this doesn't wait for the result.
        std::function<void(Completion<MacCommandResult>)> runBundledDaemonRecover;
        MacAppUpdater& updater;
        /// Any text that differs from one build to the next.
        std::function<std::string()> currentAppIdentity;
        UserDefaults& defaults;
    };

    MacUpdateModel(Scheduler& scheduler, Dependencies dependencies);

    const ServeState& serveState() const { return serveState_.value(); }

    /// The identity at the first launch, or at the last whose replacement succeeded.
    std::optional<std::string> recordedAppIdentity() const;

    /// Replaces the service if the identity isn't the recorded one. Only the first call does
    /// anything; after a failure, the next launch tries again, and also brings up a service that
    /// the failed one took down.
    void serveMenuOnLaunch(Completion<ServeState> done);

    /// Nothing unless there is an update and an updater to get it with.
    std::optional<std::string> bannerMessage(const Inputs& inputs) const;

    void get() { system_.updater.checkForUpdates(); }

private:
    void recoverAndRestart(const std::string& identity, bool wasEnabled,
                           Completion<ServeState> done);
    void finish(ServeState state, Completion<ServeState> done);

    Scheduler& scheduler_;
    Dependencies system_;
    QProperty<ServeState> serveState_{ServeState(ServeState::Serving{})};
    bool hasCheckedLaunch_ = false;
    Task quiesceWait_;
    Lifetime lifetime_;
};

} // namespace velmor
