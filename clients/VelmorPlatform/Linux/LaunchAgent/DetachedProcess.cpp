#include "VelmorPlatform/Linux/LaunchAgent/DetachedProcess.h"

#include "VelmorPlatform/FileDescriptor.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>
#include <thread>

namespace velmor {
namespace {

constexpr Duration exitPollInterval = 5ms;

std::unexpected<std::error_code> failure(int code) {
    return std::unexpected(std::error_code(code, std::generic_category()));
}

/// Nothing for a process that has exited, whether or not its parent has collected it.
std::optional<std::string> startTimeOf(pid_t id) {
    constexpr int fieldsFromStateToStartTime = 19;

    const auto status = Files::read(fmt::format("/proc/{}/stat", id));
    if (!status)
        return std::nullopt;
    // The name before the state may itself hold blanks and parentheses.
    std::istringstream fields(status->substr(status->rfind(')') + 1));
    std::string field;
    if (!(fields >> field) || field == "Z" || field == "X")
        return std::nullopt;
    for (int skipped = 0; skipped < fieldsFromStateToStartTime; ++skipped)
        fields >> field;

    const std::string boot = Files::read("/proc/sys/kernel/random/boot_id").value_or("");
    return boot.substr(0, boot.find('\n')) + '/' + field;
}

/// Gives a new process none of its parent's session, folder, descriptors or signal settings.
struct CleanSlate {
    CleanSlate() {
        posix_spawn_file_actions_init(&actions);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawn_file_actions_addchdir_np(&actions, "/");

        sigset_t signals;
        posix_spawnattr_init(&attributes);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF);
    }

    ~CleanSlate() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

Files::Result<DetachedProcess> DetachedProcess::start(const std::string& program,
                                                      std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const CleanSlate slate;

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return failure(errno);
    const FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);

    // A go-between starts the process and exits, which leaves the caller no child to collect.
    struct {
        pid_t id = 0;
        int error = ECHILD;
    } report;
    const pid_t goBetween = ::fork();
    if (goBetween < 0)
        return failure(errno);
    if (goBetween == 0) {
        report.error = ::posix_spawn(&report.id, program.c_str(), &slate.actions, &slate.attributes,
                                     argv.data(), environ);
        ::_exit(::write(writing.get(), &report, sizeof report) < 0);
    }
    writing = {};
    const ssize_t count = TEMP_FAILURE_RETRY(::read(reading.get(), &report, sizeof report));
    TEMP_FAILURE_RETRY(::waitpid(goBetween, nullptr, 0));

    if (count != sizeof report || report.error != 0)
        return failure(report.error);
    return DetachedProcess{report.id, startTimeOf(report.id).value_or("")};
}

bool DetachedProcess::isRunning() const {
    return id > 0 && startTimeOf(id) == startTime;
}

Files::Result<> DetachedProcess::signal(int number) const {
    if (!isRunning())
        return failure(ESRCH);
    if (::kill(id, number) != 0)
        return failure(errno);
    return {};
}

Files::Result<> DetachedProcess::stop(Duration grace) const {
    for (const int number : {SIGTERM, SIGKILL}) {
        if (auto sent = signal(number); !sent && sent.error() != std::errc::no_such_process)
            return sent;
        for (const Instant limit = continuousNow() + grace; continuousNow() < limit;) {
            if (!isRunning())
                return {};
            std::this_thread::sleep_for(exitPollInterval);
        }
    }
    return failure(ETIMEDOUT);
}

} // namespace velmor
