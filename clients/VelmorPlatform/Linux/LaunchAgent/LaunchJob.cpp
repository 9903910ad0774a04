#include "VelmorPlatform/Linux/LaunchAgent/LaunchJob.h"

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Linux/Folders.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>

namespace velmor {
namespace {

using Json = nlohmann::json;

/// How long a terminated process may take before it is killed.
constexpr Duration stopGrace = 2s;

/// Holds off every other change to the jobs beside `recordPath` while the descriptor is open.
FileDescriptor lockJobs(const std::string& recordPath) {
    FileDescriptor folder(::open(Files::parent(recordPath).c_str(), O_RDONLY | O_CLOEXEC));
    if (folder)
        TEMP_FAILURE_RETRY(::flock(folder.get(), LOCK_EX));
    return folder;
}

} // namespace

LaunchJob::LaunchJob(std::string_view label)
    : path_(Files::join(Files::join(Folders::state(), "velmor-launch-agents"), label) + ".json") {}

std::optional<LaunchJob::Record> LaunchJob::record() const {
    const auto content = Files::read(path_);
    if (!content)
        return std::nullopt;
    try {
        const Json stored = Json::parse(*content);
        return Record{stored.at("program").get<std::string>(),
                      stored.at("arguments").get<std::vector<std::string>>(),
                      {stored.at("pid").get<pid_t>(), stored.at("startTime").get<std::string>()}};
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

Files::Result<> LaunchJob::load(std::string program, std::vector<std::string> arguments) const {
    if (auto created = Files::createFolders(Files::parent(path_)); !created)
        return created;
    const FileDescriptor lock = lockJobs(path_);
    return startAndSave(
        {std::move(program), std::move(arguments), record().value_or(Record()).process});
}

Files::Result<> LaunchJob::kickstart() const {
    const FileDescriptor lock = lockJobs(path_);
    const auto loaded = record();
    if (!loaded)
        return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return loaded->process.isRunning() ? Files::Result<>() : startAndSave(*loaded);
}

Files::Result<> LaunchJob::unload() const {
    const FileDescriptor lock = lockJobs(path_);
    if (const auto loaded = record()) {
        if (auto stopped = loaded->process.stop(stopGrace); !stopped)
            return stopped;
    }
    const auto removed = Files::remove(path_);
    // This only succeeds after the last job.
    ::rmdir(Files::parent(path_).c_str());
    return removed;
}

Files::Result<> LaunchJob::startAndSave(Record record) const {
    const bool wasRunning = record.process.isRunning();
    if (!wasRunning) {
        const auto started = DetachedProcess::start(record.program, record.arguments);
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
