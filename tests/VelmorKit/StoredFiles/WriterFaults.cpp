#include "WriterFaults.h"

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>

namespace velmor::testing {
namespace {

/// How a child ends that may not be traced.
constexpr int notTraceable = 3;

/// Runs `body` in a child, and leaves it to the caller to wait for the child.
pid_t forkRunning(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child > 0)
        return child;
    try {
        body();
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

/// The type of what a descriptor of a stopped thread refers to, or 0.
mode_t descriptorType(pid_t thread, unsigned long long descriptor) {
    struct stat status {};
    const std::string path = fmt::format("/proc/{}/fd/{}", thread, descriptor);
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

/// The file event of a call that a thread is entering, or nothing.
std::optional<std::string> fileEvent(pid_t thread, const __ptrace_syscall_info& call) {
    const auto descriptor = call.entry.args[0];
    switch (call.entry.nr) {
    case SYS_fsync:
    case SYS_fdatasync:
        return descriptorType(thread, descriptor) == S_IFDIR ? "fsync folder" : "fsync file";
#ifdef SYS_rename
    case SYS_rename:
    case SYS_link:
#endif
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
        return "publish";
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
        if (descriptorType(thread, descriptor) == S_IFREG)
            return "write";
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = TEMP_FAILURE_RETRY(::write(descriptor, text.data(), text.size()));
        if (count <= 0)
            return;
        text.remove_prefix(count);
    }
}

bool writeFile(const char* path, std::string_view text) {
    const FileDescriptor file(::open(path, O_WRONLY | O_CLOEXEC));
    return file && ::write(file.get(), text.data(), text.size()) == ssize_t(text.size());
}

/// Makes this single-threaded process the root of new user and mount namespaces, with `folder` a
/// private file system of a few pages.
bool mountSmallDisk(const std::string& folder) {
    const uid_t user = ::getuid();
    const gid_t group = ::getgid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           writeFile("/proc/self/setgroups", "deny") &&
           writeFile("/proc/self/uid_map", fmt::format("0 {} 1", user)) &&
           writeFile("/proc/self/gid_map", fmt::format("0 {} 1", group)) &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("velmor-small-disk", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
}

std::string fillerPath(const std::string& folder) {
    return Files::join(folder, "filler");
}

/// Writes to a new file in `folder` until no space is left.
void fillDisk(const std::string& folder) {
    const std::string path = Files::join(folder, "filler");
    const FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const std::string page(4096, 'f');
    while (file) {
        // A short write leaves less than a page; the next one finds the disk full.
        if (TEMP_FAILURE_RETRY(::write(file.get(), page.data(), page.size())) < 0)
            break;
    }
}

} // namespace

bool isTracingAllowed() {
    const pid_t child = forkRunning([] {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(notTraceable);
    });
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TracedRun runKilledAt(int step, const std::function<void()>& body) {
    const pid_t child = forkRunning([&] {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(notTraceable);
        ::raise(SIGSTOP);
        body();
    });
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        throw std::runtime_error("the child could not be traced");
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    TracedRun run;
    while (true) {
        const pid_t thread = ::waitpid(-1, &status, __WALL);
        if (thread < 0)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (thread == child)
                run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            continue;
        }
        int signal = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (run.steps++ == step) {
                ::kill(child, SIGKILL);
                continue;
            }
            __ptrace_syscall_info call{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof call, &call) > 0 &&
                call.op == PTRACE_SYSCALL_INFO_ENTRY) {
                if (auto event = fileEvent(thread, call))
                    run.events.push_back(std::move(*event));
            }
        } else if (WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
            // A new thread starts stopped, and a clone is reported by a trap: neither is the
            // child's own signal.
            signal = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_SYSCALL, thread, nullptr, signal);
    }
    return run;
}

std::string
onFullDisk(const std::string& folder,
           const std::function<std::string(const std::function<void(bool)>& makeFull)>& body) {
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const FileDescriptor reading(pipe[0]);
    const pid_t child = forkRunning([&] {
        ::close(pipe[0]);
        const bool isSmall = mountSmallDisk(folder);
        writeAll(pipe[1], body([&](bool full) {
                     if (isSmall && full)
                         return fillDisk(folder);
                     if (isSmall) {
                         std::filesystem::remove(fillerPath(folder));
                         return;
                     }
                     // A write past the limit then fails with EFBIG rather than raise SIGXFSZ.
                     ::signal(SIGXFSZ, SIG_IGN);
                     rlimit limit{};
                     ::getrlimit(RLIMIT_FSIZE, &limit);
                     limit.rlim_cur = full ? 0 : limit.rlim_max;
                     ::setrlimit(RLIMIT_FSIZE, &limit);
                 }));
    });
    ::close(pipe[1]);
    std::string answer;
    std::array<char, 4096> chunk;
    while (const ssize_t count =
               TEMP_FAILURE_RETRY(::read(reading.get(), chunk.data(), chunk.size()))) {
        if (count < 0)
            break;
        answer.append(chunk.data(), count);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(fmt::format("the child on a full disk ended with {}", status));
    return answer;
}

} // namespace velmor::testing
