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

/// Nothing once the process has been collected.
std::optional<Entry> entry(pid_t id);

/// Every process that is alive now.
std::vector<Entry> living();

/// Whether a process of the group is alive.
bool groupIsAlive(pid_t group);

/// The process's environment and command line, for one of the user's own processes only.
std::vector<std::string> environment(pid_t id);
std::vector<std::string> commandLine(pid_t id);

} // namespace velmor::ProcessTable
