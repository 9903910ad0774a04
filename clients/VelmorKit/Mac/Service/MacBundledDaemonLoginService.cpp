#include "VelmorKit/Mac/Service/MacBundledDaemonLoginService.h"

#include "VelmorPlatform/ChildProcess.h"
#include "VelmorPlatform/LaunchAgentTool.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor {
namespace {

constexpr const char* errorDomain = "launchctl";

bool exitedWith(const SystemError& error, int exitCode) {
    return error.domain == errorDomain && error.code == exitCode;
}

} // namespace

namespace MacBundledDaemonLoginServiceError {

SystemError launchctlFailed(const std::vector<std::string>& arguments, int exitCode) {
    return {errorDomain, exitCode,
            fmt::format("launchctl {} exited {}", Text::joined(arguments, " "), exitCode)};
}

SystemError jobNotLoaded(const std::vector<std::string>& arguments) {
    SystemError error = launchctlFailed(arguments, LaunchAgentTool::jobNotLoaded);
    error.description += " (job not loaded)";
    return error;
}

bool isJobNotLoaded(const SystemError& error) {
    return exitedWith(error, LaunchAgentTool::jobNotLoaded);
}

} // namespace MacBundledDaemonLoginServiceError

std::string MacBundledDaemonLoginService::defaultPlistName() {
    return VELMOR_REVERSE_DNS ".mac.duvidud.plist";
}

LaunchctlRunner MacBundledDaemonLoginService::realLaunchctl(std::string path, Duration limit) {
    return [path = std::move(path), limit](const auto& arguments) -> SystemResult<> {
        using namespace MacBundledDaemonLoginServiceError;
        const ChildProcess::Result exit = ChildProcess::run(path, arguments, limit);
        if (!exit)
            return std::unexpected(exit.error());
        if (exit->status == 0)
            return {};
        return std::unexpected(exit->status == LaunchAgentTool::jobNotLoaded
                                   ? jobNotLoaded(arguments)
                                   : launchctlFailed(arguments, exit->status));
    };
}

MacBundledDaemonLoginService::MacBundledDaemonLoginService(LoginItem& agent,
                                                           std::string_view plistName,
                                                           LaunchctlRunner runLaunchctl)
    : MacSystemLoginService(agent), label_(plistName.substr(0, plistName.rfind('.'))),
      runLaunchctl_(std::move(runLaunchctl)) {}

SystemResult<> MacBundledDaemonLoginService::stopRunning() {
    const auto result = runLaunchctl_({"kill", "SIGTERM", LaunchAgentTool::jobTarget(label_)});
    const bool wasStopped = !result && (exitedWith(result.error(), LaunchAgentTool::jobNotLoaded) ||
                                        exitedWith(result.error(), LaunchAgentTool::noSuchProcess));
    return wasStopped ? SystemResult<>() : result;
}

SystemResult<> MacBundledDaemonLoginService::ensureRunning() {
    return runLaunchctl_({"kickstart", LaunchAgentTool::jobTarget(label_)});
}

} // namespace velmor
