#include "VelmorPlatform/Linux/LaunchAgent/LaunchJob.h"

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Linux/LaunchAgent/ProcessTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace velmor {
namespace {

using Json = nlohmann::json;

/// How long a terminated process may take before it is killed.
constexpr Duration stopGrace = 2s;
/// Far more than a record takes; a longer one is taken for a damaged one.
constexpr std::size_t mostRecordBytes = 1 << 20;

/// What each process of a job carries in its environment, and what it passes on to its own: the
/// job's record, which names the job in the user's state folder, and the program it runs.
constexpr std::string_view jobVariable = "VELMOR_LAUNCH_JOB=";
constexpr std::string_view programVariable = "VELMOR_LAUNCH_PROGRAM=";

std::unexpected<std::error_code> failure(std::errc code) {
    return std::unexpected(std::make_error_code(code));
}

/// Holds off every other change to the jobs beside `recordPath` while the descriptor is open.
FileDescriptor lockJobs(const std::string& recordPath) {
    return Files::lockFolder(Files::parent(recordPath)).value_or(FileDescriptor());
}

/// Whether the process is one of the job's own: it carries the job's record, runs the program that
/// the job started, and stays in the group that began its session. Its children inherit the
/// environment, also those that run something else, such as a server that the service starts for
/// the user and that must outlive it; they don't count.
bool runsJob(const ProcessTable::Entry& process, std::string_view recordPath) {
    if (process.group != process.session)
        return false;
    const std::vector<std::string> environment = ProcessTable::environment(process.id);
    const auto setting = [&](std::string_view variable) {
        const auto found = std::ranges::find_if(
            environment, [&](const std::string& entry) { return entry.starts_with(variable); });
        return found == environment.end() ? std::string_view()
                                          : std::string_view(*found).substr(variable.size());
    };
    const std::string_view program = setting(programVariable);
    const std::vector<std::string> commandLine = ProcessTable::commandLine(process.id);
    return setting(jobVariable) == recordPath && !program.empty() &&
           std::ranges::find(commandLine, program) != commandLine.end();
}

} // namespace

LaunchJob::LaunchJob(std::string_view label)
    : path_(Files::join(Files::join(Folders::state(), "velmor-launch-agents"), label) + ".json") {}

Files::Result<LaunchJob::Record> LaunchJob::record() const {
    const auto content = Files::read(path_, mostRecordBytes);
    if (!content)
        return std::unexpected(content.error());
    try {
        const Json stored = Json::parse(*content);
        return Record{stored.at("program").get<std::string>(),
                      stored.at("arguments").get<std::vector<std::string>>(),
                      {stored.at("pid").get<pid_t>(), stored.at("startTime").get<std::string>()}};
    } catch (const Json::exception&) {
        return failure(std::errc::bad_message);
    }
}

bool LaunchJob::isLoaded() const {
    const auto loaded = record();
    return loaded || loaded.error() != std::errc::no_such_file_or_directory;
}

Files::Result<> LaunchJob::load(std::string program, std::vector<std::string> arguments) const {
    if (auto created = Files::createFolders(Files::parent(path_)); !created)
        return created;
    const FileDescriptor lock = lockJobs(path_);
    const auto loaded = record();
    return startAndSave(
        {std::move(program), std::move(arguments), loaded ? loaded->process : DetachedProcess()});
}

Files::Result<> LaunchJob::kickstart() const {
    const FileDescriptor lock = lockJobs(path_);
    const auto loaded = record();
    if (!loaded)
        return std::unexpected(loaded.error());
    return loaded->process.isRunning() ? Files::Result<>() : startAndSave(*loaded);
}

Files::Result<> LaunchJob::signal(int number) const {
    const auto loaded = record();
    if (loaded)
        return loaded->process.signal(number);
    if (loaded.error() != std::errc::bad_message)
        return std::unexpected(loaded.error());
    const std::vector<DetachedProcess> found = runningGroups();
    if (found.empty())
        return failure(std::errc::no_such_process);
    for (const DetachedProcess& group : found) {
        if (auto sent = group.signal(number); !sent)
            return sent;
    }
    return {};
}

Files::Result<> LaunchJob::unload() const {
    const FileDescriptor lock = lockJobs(path_);
    const auto loaded = record();
    if (!loaded && loaded.error() != std::errc::no_such_file_or_directory &&
        loaded.error() != std::errc::bad_message)
        return std::unexpected(loaded.error());
    if (loaded) {
        if (auto stopped = loaded->process.stop(stopGrace); !stopped)
            return stopped;
    }
    if (auto stopped = stopRunningGroups(); !stopped)
        return stopped;
    const auto removed = Files::remove(path_);
    // This only succeeds after the last job.
    ::rmdir(Files::parent(path_).c_str());
    return removed;
}

std::vector<DetachedProcess> LaunchJob::runningGroups() const {
    std::set<pid_t> groups;
    for (const ProcessTable::Entry& process : ProcessTable::living()) {
        if (runsJob(process, path_))
            groups.insert(process.group);
    }
    std::vector<DetachedProcess> found;
    for (const pid_t group : groups) {
        const auto leader = ProcessTable::entry(group);
        found.push_back({group, leader ? leader->startTime : ""});
    }
    return found;
}

Files::Result<> LaunchJob::stopRunningGroups() const {
    for (const DetachedProcess& group : runningGroups()) {
        if (auto stopped = group.stop(stopGrace); !stopped)
            return stopped;
    }
    return {};
}

Files::Result<> LaunchJob::startAndSave(Record record) const {
    const bool wasRunning = record.process.isRunning();
    if (!wasRunning) {
        // One that runs beside the record would serve beside the one started now.
        if (auto stopped = stopRunningGroups(); !stopped)
            return stopped;
        const auto started = DetachedProcess::start(
            record.program, record.arguments,
            {std::string(jobVariable) + path_, std::string(programVariable) + record.program});
        if (!started)
            return std::unexpected(started.error());
        record.process = *started;
    }
    const Json stored{{"program", record.program},
                      {"arguments", record.arguments},
                      {"pid", record.process.id},
                      {"startTime", record.process.startTime}};
    const auto saved = Files::writeAtomically(
        path_, stored.dump(2, ' ', false, Json::error_handler_t::replace) + '\n');
    // Nobody could ever stop a process that isn't on record.
    if (!saved && !wasRunning)
        std::ignore = record.process.stop(stopGrace);
    return saved;
}

} // namespace velmor
