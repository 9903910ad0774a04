#pragma once

#include "VelmorPlatform/Linux/LaunchAgent/DetachedProcess.h"

#include <optional>

namespace velmor {

/// The job of one launch agent: a record, named by its label, under the user's state folder. The
/// application and the launch agent tool share it, and take turns at changing it.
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

    /// Nothing when the job isn't loaded. A damaged record counts as none.
    std::optional<Record> record() const;

    /// Records what to run, and starts it unless the job's process is running.
    Files::Result<> load(std::string program, std::vector<std::string> arguments) const;

    /// Starts the loaded job unless its process is running.
    Files::Result<> kickstart() const;

    /// Stops the process, waits for it to go, and removes the record.
    Files::Result<> unload() const;

private:
    Files::Result<> startAndSave(Record record) const;

    std::string path_;
};

} // namespace velmor
