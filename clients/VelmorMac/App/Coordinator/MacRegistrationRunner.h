#pragma once

#include "VelmorKit/Mac/Service/MacAppService.h"
#include "VelmorKit/Mac/Update/MacUpdateModel.h"

#include <QProperty>

namespace velmor {

/// Runs everything that touches the service's launch agent, one at a time, each from a later turn.
class MacRegistrationRunner {
public:
    MacRegistrationRunner(Scheduler& scheduler, MacAppService& appService)
        : scheduler_(scheduler), appService_(appService) {}

    /// A kick has succeeded.
    std::function<void()> onKicked;

    /// The user's registration has succeeded. It counts as running until the handler completes.
    std::function<void(Completion<>)> onRegistered;

    bool isRegistering() const { return isRegistering_.value(); }

    /// Why the last registration failed, until one succeeds or the failure is cleared.
    const std::optional<std::string>& failure() const { return failure_.value(); }
    void clearFailure() { failure_ = std::nullopt; }

    /// Replaces the service if the application has changed. Call it before anything else.
    void replaceService(MacUpdateModel& updateModel, Completion<> done);

    /// Starts an enabled agent. Skipped while anything else runs.
    void kick();

    /// Registers the agent for the user. Behind an automatic run it waits, and is dropped if the
    /// agent is enabled by then; behind the user's own it is ignored.
    void registerForUser();

private:
    enum class Running { nothing, automatic, forUser };
    using Operation = std::function<void(Completion<SystemResult<>>)>;

    void run(Running kind, Operation operation, std::function<void(Completion<>)> onSuccess,
             Completion<> done = {});
    void startTapRegistration();
    void finishRun();

    Scheduler& scheduler_;
    MacAppService& appService_;
    QProperty<bool> isRegistering_{false};
    QProperty<std::optional<std::string>> failure_;
    Running running_ = Running::nothing;
    bool pendingTapAfterAutomaticFinishes_ = false;
    Task start_;
    Lifetime lifetime_;
};

} // namespace velmor
