// The launch agent tool: signals, starts, describes and unloads the user's launch agents.

#include "VelmorPlatform/LaunchAgentTool.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchJob.h"

#include <fmt/core.h>

#include <csignal>
#include <cstdlib>

namespace {

using namespace velmor;

int usage() {
    fmt::print(stderr,
               "usage: launchctl kill SIGTERM | kickstart | print | bootout  gui/<uid>/<label>\n");
    return LaunchAgentTool::badUsage;
}

int exitStatus(const Files::Result<>& result) {
    if (result)
        return EXIT_SUCCESS;
    fmt::print(stderr, "launchctl: {}\n", result.error().message());
    return result.error() == std::errc::no_such_process ? LaunchAgentTool::noSuchProcess
                                                        : LaunchAgentTool::failed;
}

int print(const LaunchJob::Record& record) {
    fmt::print("program = {}\n", record.program);
    if (record.process.isRunning())
        fmt::print("state = running\npid = {}\n", record.process.id);
    else
        fmt::print("state = not running\n");
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> words(argv, argv + argc);
    const bool isKill = words.size() == 4 && words[1] == "kill" && words[2] == "SIGTERM";
    const bool isKickstart = words.size() == 3 && words[1] == "kickstart";
    const bool isPrint = words.size() == 3 && words[1] == "print";
    const bool isBootout = words.size() == 3 && words[1] == "bootout";
    if (!isKill && !isKickstart && !isPrint && !isBootout)
        return usage();

    const std::string_view target = words.back();
    const std::string_view label = Files::lastComponent(target);
    const LaunchJob job(label);
    if (target != LaunchAgentTool::jobTarget(label) || !job.isLoaded()) {
        fmt::print(stderr, "launchctl: {} is not loaded\n", target);
        return LaunchAgentTool::jobNotLoaded;
    }
    if (isBootout)
        return exitStatus(job.unload());
    if (isKill)
        return exitStatus(job.signal(SIGTERM));
    const auto record = job.record();
    if (!record) {
        fmt::print(stderr, "launchctl: the record of {} is damaged\n", target);
        // Nobody can tell what to start until the job is loaded again, which the caller of a
        // kickstart does for a job that isn't loaded.
        return isKickstart ? LaunchAgentTool::jobNotLoaded : LaunchAgentTool::failed;
    }
    return isPrint ? print(*record) : exitStatus(job.kickstart());
}
