#pragma once

#include "VelmorPlatform/Linux/LaunchAgent/DetachedProcess.h"

namespace velmor {

/// The job of one launch agent: a record, named by its label, under the user's state folder. The
/// application and the launch agent tool share it, and take turns at changing it.
///
/// The job's processes carry the record's path and their program in their environment, so that
/// one still running is found when its record is lost or damaged, before another is started
/// beside it.
class LaunchJob {
public:
    struct Record {
        std::string program;
        std::vector<std::string> arguments;
        /// The last process started, which may have gone since.
        DetachedProcess process;
    };

    explicit LaunchJob(std::string_view label);

    const std::string& recordPath() const { return path_; }

    /// Fails with `std::errc::no_such_file_or_directory` when the job isn't loaded, and with
    /// `std::errc::bad_message` when its record is damaged: the job is loaded, but nobody can
    /// tell what it runs.
    Files::Result<Record> record() const;

    /// Whether there is a record, readable or not.
    bool isLoaded() const;

    /// Records what to run, and starts it unless the job's process is running. Any other process
    /// of the job found running is ended first, so that it never serves beside the new one.
    Files::Result<> load(std::string program, std::vector<std::string> arguments) const;

    /// Starts the loaded job unless its process is running.
    Files::Result<> kickstart() const;

    /// Signals the job's process group, or with a damaged record every process of the job found.
    /// Fails with `std::errc::no_such_process` when nothing of it runs.
    Files::Result<> signal(int number) const;

    /// Stops the job's processes, waits for them to go, and removes the record.
    Files::Result<> unload() const;

private:
    /// The groups in which processes of the job run, found by what they carry.
    std::vector<DetachedProcess> runningGroups() const;
    Files::Result<> stopRunningGroups() const;
    Files::Result<> startAndSave(Record record) const;

    std::string path_;
};

} // namespace velmor
