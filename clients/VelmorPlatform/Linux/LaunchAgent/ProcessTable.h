#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

/// What the system tells of the processes that run now.
namespace velmor::ProcessTable {

struct Entry {
    pid_t id = 0;
    pid_t group = 0;
    pid_t session = 0;
    /// The boot, and the clock tick within it: with the id, no other process ever has the same.
    std::string startTime;
    /// Still running, not just waiting to be collected.
    bool isAlive = false;
};

/// The process of the id, alive or waiting to be collected; nothing once it has been collected,
/// or when the system's record of it can't be read.
std::optional<Entry> entry(pid_t id);

/// Every process that is alive now.
std::vector<Entry> living();

/// Whether a process of the group is alive.
bool groupIsAlive(pid_t group);

/// The process's environment and command line, one text a part. They can be read for the user's
/// own processes only: another's, or one that has gone, gives none.
std::vector<std::string> environment(pid_t id);
std::vector<std::string> commandLine(pid_t id);

} // namespace velmor::ProcessTable
