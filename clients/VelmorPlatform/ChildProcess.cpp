#include "VelmorPlatform/ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace velmor::ChildProcess {
namespace {

/// How long a terminated child may take before it is killed.
constexpr Duration terminationGrace = 500ms;
constexpr int terminationGraceMs = terminationGrace / 1ms;
constexpr int noLimit = -1;

void launch(QProcess& process, const std::string& executable,
            const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // A signal that the application blocks must still reach its children.
    process.setChildProcessModifier([] {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    process.start(QString::fromStdString(executable), list);
}

/// QProcess keeps the error number to itself, so the usual causes are asked of the file.
Result launchFailure(const std::string& executable) {
    const int code = ::access(executable.c_str(), X_OK) == 0 ? ENOEXEC : errno;
    return std::unexpected(SystemError::posix({code, std::generic_category()}));
}

Exit exitOf(QProcess& process) {
    return {process.exitCode(), process.readAllStandardError().toStdString()};
}

Exit overran(Exit exit) {
    exit.overran = true;
    // A child that answers the signal by exiting cleanly still hasn't done its work.
    if (exit.status == 0)
        exit.status = SIGTERM;
    return exit;
}

/// The timers of a child with a time limit: one that terminates it, then one that kills it.
struct Deadline {
    Task limit;
    Task grace;
    bool isPast = false;
};

} // namespace

Result run(const std::string& executable, const std::vector<std::string>& arguments,
           std::optional<Duration> limit) {
    QProcess process;
    launch(process, executable, arguments);
    if (!process.waitForStarted(noLimit))
        return launchFailure(executable);
    if (process.waitForFinished(limit ? saturated<int>(*limit / 1ms) : noLimit))
        return exitOf(process);

    process.terminate();
    if (!process.waitForFinished(terminationGraceMs)) {
        process.kill();
        process.waitForFinished(noLimit);
    }
    return overran(exitOf(process));
}

void start(const std::string& executable, const std::vector<std::string>& arguments,
           Completion<Result> done, std::optional<TimeLimit> limit) {
    auto* process = new QProcess(QCoreApplication::instance());
    const auto deadline = std::make_shared<Deadline>();
    const auto finish = [process, deadline, done = std::move(done)](Result result) {
        deadline->limit.cancel();
        deadline->grace.cancel();
        process->deleteLater();
        done(result && deadline->isPast ? Result(overran(*result)) : std::move(result));
    };
    // Queued, because a failure to start may be signalled inside `launch`.
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [finish, executable](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(launchFailure(executable));
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::finished, process, [finish, process] { finish(exitOf(*process)); },
        Qt::QueuedConnection);
    launch(*process, executable, arguments);
    if (!limit)
        return;
    Scheduler& scheduler = limit->scheduler;
    deadline->limit =
        scheduler.after(limit->limit, [process, &scheduler, deadline = deadline.get()] {
            deadline->isPast = true;
            process->terminate();
            deadline->grace = scheduler.after(terminationGrace, [process] { process->kill(); });
        });
}

} // namespace velmor::ChildProcess
