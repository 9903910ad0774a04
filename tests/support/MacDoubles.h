#pragma once

#include "VelmorKit/Mac/Local/LocalControlClient.h"
#include "VelmorKit/Mac/Service/MacAppService.h"
#include "VelmorKit/Mac/Update/MacUpdateModel.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryFolder.h"

#include <deque>

namespace velmor::testing {

/// Holds each request until the test answers it.
struct ScriptedControlClient final : LocalControlClient {
    void send(LocalRequestBody body, Completion<LocalControlResult> done) override {
        requests.push_back(std::move(body));
        waiting.push_back(std::move(done));
    }

    /// Answers the oldest waiting request, or a later one.
    void answer(LocalControlResult result, std::size_t index = 0) {
        const auto done = std::move(waiting.at(index));
        waiting.erase(waiting.begin() + index);
        done(std::move(result));
    }

    std::vector<LocalRequestBody> requests;
    std::deque<Completion<LocalControlResult>> waiting;
};

/// Notes each call in `calls`, and fails those that are listed in `failures`, once for each entry.
struct FakeLoginService final : MacLoginService {
    LoginItemStatus status() const override { return state; }
    SystemResult<> register_() override { return call("register", stateWhenRegistered); }
    SystemResult<> unregister() override {
        return call("unregister", LoginItemStatus::notRegistered);
    }
    SystemResult<> stopRunning() override { return call("stop", state); }
    SystemResult<> ensureRunning() override { return call("kick", state); }

    SystemResult<> call(const std::string& name, LoginItemStatus next) {
        calls += calls.empty() ? name : ' ' + name;
        if (!failures.empty() && failures.front() == name) {
            failures.pop_front();
            return std::unexpected(SystemError{"test", 7, name + " failed"});
        }
        state = next;
        return {};
    }

    LoginItemStatus state = LoginItemStatus::notRegistered;
    LoginItemStatus stateWhenRegistered = LoginItemStatus::enabled;
    std::deque<std::string> failures;
    std::string calls;
};

/// The application service and the update model over doubles. The service's own commands are noted
/// among the agent's calls.
struct MacServices : MacHooksRemover, MacAppUpdater {
    void removeHooks(Completion<Result> done) override {
        if (holdsHooksRemoval)
            heldHooksRemoval = std::move(done);
        else
            done(hooksRemoval);
    }
    bool hasStarted() const override { return updaterStarted; }
    void checkForUpdates() override {}

    MacCommandResult command(const std::string& name) {
        const auto result = agent.call(name, agent.state);
        return result ? MacCommandResult()
                      : std::unexpected(MacCommandFailure{result.error().description});
    }

    ManualScheduler scheduler;
    TemporaryFolder home;
    UserDefaults defaults;
    FakeLoginService agent;
    FakeLoginService loginItem;
    std::optional<MacOtherServiceConflict> conflict;
    Result hooksRemoval;
    /// Keeps the hooks' removal waiting until the test calls `heldHooksRemoval`.
    bool holdsHooksRemoval = false;
    Completion<Result> heldHooksRemoval;
    bool updaterStarted = false;

    MacAppService appService{
        scheduler,
        {agent, loginItem, defaults, home.path(), "/Applications/Velmor.app/Contents/MacOS/duvidud",
         [this] { return conflict; }, *this, [this](auto done) { done(command("uninstall")); }}};
    MacUpdateModel updateModel{scheduler,
                               {agent, [this](auto done) { done(command("recover")); }, *this,
                                [] { return "new"; }, defaults}};
};

} // namespace velmor::testing
