#pragma once

#include "VelmorKit/Mac/Service/MacLoginService.h"

#include <vector>

namespace velmor {

/// Runs the launch agent tool with the given arguments, and returns when it has exited.
using LaunchctlRunner = std::function<SystemResult<>(const std::vector<std::string>&)>;

/// The failures of the launch agent tool. The error's code is the tool's exit status.
namespace MacBundledDaemonLoginServiceError {

SystemError launchctlFailed(const std::vector<std::string>& arguments, int exitCode);
SystemError jobNotLoaded(const std::vector<std::string>& arguments);
bool isJobNotLoaded(const SystemError& error);

} // namespace MacBundledDaemonLoginServiceError

/// The launch agent that runs the service from inside the application's bundle. Main thread only.
class MacBundledDaemonLoginService final : public MacSystemLoginService {
public:
    static constexpr Duration launchctlTimeLimit = 3s;

    /// The name of the agent's property list in the bundle.
    static std::string defaultPlistName();

    /// Runs the tool at `path`, and terminates a run that outlasts `limit`.
    static LaunchctlRunner realLaunchctl(std::string path, Duration limit = launchctlTimeLimit);

    /// `agent` is the system's item for the property list `plistName`.
    MacBundledDaemonLoginService(LoginItem& agent, std::string_view plistName,
                                 LaunchctlRunner runLaunchctl);

    /// Signals the service without waiting for it. One that isn't running counts as stopped.
    SystemResult<> stopRunning() override;
    SystemResult<> ensureRunning() override;

private:
    std::string label_;
    LaunchctlRunner runLaunchctl_;
};

} // namespace velmor
