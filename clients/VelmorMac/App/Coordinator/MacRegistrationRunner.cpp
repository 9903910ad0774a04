#include "VelmorMac/App/Coordinator/MacRegistrationRunner.h"

#include "VelmorKit/Common/AppLog.h"

namespace velmor {
namespace {

std::string errorLogFields(const SystemError& error) {
    std::string fields = fmt::format("error_domain={} error_code={} error_description={}",
                                     error.domain, error.code, error.description);
    if (!error.failureReason.empty())
        fields += " error_failure_reason=" + error.failureReason;
    if (const auto& cause = error.underlying) {
        fields += fmt::format(
            " error_underlying_domain={} error_underlying_code={} error_underlying_description={}",
            cause->domain, cause->code, cause->description);
    }
    return fields;
}

} // namespace

void MacRegistrationRunner::replaceService(MacUpdateModel& updateModel, Completion<> done) {
    run(
        Running::automatic,
        [&updateModel](Completion<SystemResult<>> ended) {
            // The update model reports a failed replacement itself.
            updateModel.serveMenuOnLaunch([ended](const MacServeState&) { ended({}); });
        },
        {}, std::move(done));
}

void MacRegistrationRunner::kick() {
    if (running_ != Running::nothing)
        return;
    run(
        Running::automatic,
        [this](Completion<SystemResult<>> ended) {
            ended(appService_.ensureDaemonServiceRunningIfRegistered());
        },
        [this](Completion<> handled) {
            notify(onKicked);
            handled();
        });
}

void MacRegistrationRunner::registerForUser() {
    if (running_ == Running::nothing)
        startTapRegistration();
    else if (running_ == Running::automatic)
        pendingTapAfterAutomaticFinishes_ = true;
}

void MacRegistrationRunner::startTapRegistration() {
    run(
        Running::forUser,
        [this](Completion<SystemResult<>> ended) {
            appService_.registerBundledDaemonAsLoginService(std::move(ended));
        },
        onRegistered);
}

void MacRegistrationRunner::run(Running kind, Operation operation,
                                std::function<void(Completion<>)> onSuccess, Completion<> done) {
    const Completion<> finish = lifetime_.guard([this, done = std::move(done)] {
        finishRun();
        notify(done);
    });
    const auto operationEnded = [this, onSuccess, finish](const SystemResult<>& result) {
        if (!result) {
            AppLog::app.error("service_registration_failed {}", errorLogFields(result.error()));
            failure_ = result.error().description;
            return finish();
        }
        clearFailure();
        onSuccess ? onSuccess(finish) : finish();
    };

    running_ = kind;
    start_ = scheduler_.post([this, operation = std::move(operation), operationEnded] {
        operation(lifetime_.guard(operationEnded));
    });
    isRegistering_ = true;
}

void MacRegistrationRunner::finishRun() {
    running_ = Running::nothing;
    if (std::exchange(pendingTapAfterAutomaticFinishes_, false) &&
        appService_.daemonServiceStatus() != LoginItemStatus::enabled)
        return startTapRegistration();
    isRegistering_ = false;
}

} // namespace velmor
