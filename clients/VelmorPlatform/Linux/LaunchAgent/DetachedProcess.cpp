#include "VelmorPlatform/Linux/LaunchAgent/DetachedProcess.h"

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Linux/LaunchAgent/ProcessTable.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

namespace velmor {
namespace {

constexpr Duration exitPollInterval = 5ms;

std::unexpected<std::error_code> failure(int code) {
    return std::unexpected(std::error_code(code, std::generic_category()));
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

/// The caller's environment with `added` in place of settings of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> settings(added);
    for (char** setting = environ; *setting; ++setting) {
        const std::string_view entry(*setting);
        const bool replaced = std::ranges::any_of(added, [&](const std::string& addition) {
            return entry.substr(0, entry.find('=') + 1) ==
                   std::string_view(addition).substr(0, addition.find('=') + 1);
        });
        if (!replaced)
            settings.emplace_back(entry);
    }
    return settings;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Files::Result<DetachedProcess> DetachedProcess::start(const std::string& program,
                                                      std::vector<std::string> arguments,
                                                      const std::vector<std::string>& environment) {
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<std::string> settings = environmentWith(environment);
    std::vector<char*> envp = pointersTo(settings);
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
                                     argv.data(), envp.data());
        ::_exit(::write(writing.get(), &report, sizeof report) < 0);
    }
    writing = {};
    const ssize_t count = TEMP_FAILURE_RETRY(::read(reading.get(), &report, sizeof report));
    TEMP_FAILURE_RETRY(::waitpid(goBetween, nullptr, 0));

    if (count != sizeof report || report.error != 0)
        return failure(report.error);
    const auto started = ProcessTable::entry(report.id);
    return DetachedProcess{report.id, started ? started->startTime : ""};
}

bool DetachedProcess::isRunning() const {
    if (id <= 0 || !ownsGroup())
        return false;
    const auto leader = ProcessTable::entry(id);
    if (leader && leader->isAlive)
        return true;
    // Members that have exited but wait to be collected still count for the system.
    return ::kill(-id, 0) == 0 && ProcessTable::groupIsAlive(id);
}

Files::Result<> DetachedProcess::signal(int number) const {
    if (!isRunning())
        return failure(ESRCH);
    if (::kill(-id, number) != 0)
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

bool DetachedProcess::ownsGroup() const {
    // A process of another start time has the id now. Without any process of the id, the group
    // is the one this process began: an id stays taken while a group of that id has members.
    const auto holder = ProcessTable::entry(id);
    return !holder || holder->startTime == startTime;
}

} // namespace velmor
